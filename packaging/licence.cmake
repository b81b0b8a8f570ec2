# licence.cmake: the licence of LICENSE, the one source of the copyright line and the terms
# that the Debian copyright file, the Windows version resource and the zip carry.
# NESTMATE_COPYRIGHT is the holder and year ("2027 the nestmate developers"),
# NESTMATE_LICENCE_TERMS the terms as the Debian copyright file wants them: every line
# indented by one blank, an empty line written as " .".
file(READ ${CMAKE_SOURCE_DIR}/LICENSE NESTMATE_LICENCE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
if(NOT NESTMATE_LICENCE MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no line \"Copyright (c) ...\" followed by the terms")
endif()
set(NESTMATE_COPYRIGHT "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" NESTMATE_LICENCE_TERMS "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " NESTMATE_LICENCE_TERMS " ${NESTMATE_LICENCE_TERMS}")
