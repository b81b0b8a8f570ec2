# windows.cmake: the Windows build's package, a zip of the tool, its data, a README and the
# licence with the PC's CR LF line ends, laid out as the tool finds its data: beside its own .exe.
set(NESTMATE_DATA_FROM_BINDIR nestmate.dat)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/data_location.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS NESTMATE_DATA_FROM_BINDIR="${NESTMATE_DATA_FROM_BINDIR}")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/options.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS NESTMATE_VERSION="${PROJECT_VERSION}")

# What Windows shows of the .exe: the version resource, the icon and the manifest, compiled
# by windres (the toolchain's resource compiler) into the tool.
include(${CMAKE_SOURCE_DIR}/packaging/licence.cmake)
if(TARGET nestmate)
  enable_language(RC)
  set(NESTMATE_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(NESTMATE_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
  set(NESTMATE_ICON ${CMAKE_SOURCE_DIR}/packaging/windows.ico)
  set(NESTMATE_MANIFEST ${CMAKE_BINARY_DIR}/nestmate.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows.manifest.in ${NESTMATE_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows.rc.in ${CMAKE_BINARY_DIR}/nestmate.rc @ONLY)
  set_source_files_properties(${CMAKE_BINARY_DIR}/nestmate.rc PROPERTIES OBJECT_DEPENDS
                              "${NESTMATE_ICON};${NESTMATE_MANIFEST}")
  target_sources(nestmate PRIVATE ${CMAKE_BINARY_DIR}/nestmate.rc)
endif()

# The README and the licence are kept with LF in the tree, like every other text, and given
# CR LF here.
configure_file(${CMAKE_SOURCE_DIR}/packaging/README-windows.txt ${CMAKE_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
configure_file(${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

# Packs what is built: the tool only once its platform is there.
set(NESTMATE_ZIP_NAME nestmate-${PROJECT_VERSION}-windows-x86_64)
set(NESTMATE_ZIP_DIR ${CMAKE_BINARY_DIR}/zip/${NESTMATE_ZIP_NAME})
set(NESTMATE_ZIP_FILES ${CMAKE_SOURCE_DIR}/data/nestmate.dat ${CMAKE_BINARY_DIR}/README.txt
    ${CMAKE_BINARY_DIR}/LICENSE.txt)
set(NESTMATE_ZIP_TARGETS)
set(NESTMATE_ZIP_STRIP)
if(TARGET nestmate)
  list(PREPEND NESTMATE_ZIP_FILES $<TARGET_FILE:nestmate>)
  set(NESTMATE_ZIP_TARGETS nestmate)
  # The zip's copy without the debugging information the build keeps: a fifth of the size.
  if(CMAKE_STRIP)
    set(NESTMATE_ZIP_STRIP COMMAND ${CMAKE_STRIP} ${NESTMATE_ZIP_DIR}/$<TARGET_FILE_NAME:nestmate>)
  endif()
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${NESTMATE_ZIP_NAME}.zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${NESTMATE_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NESTMATE_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${NESTMATE_ZIP_FILES} ${NESTMATE_ZIP_DIR}
  ${NESTMATE_ZIP_STRIP}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/zip
          ${CMAKE_COMMAND} -E tar cf ${CMAKE_BINARY_DIR}/${NESTMATE_ZIP_NAME}.zip --format=zip
          ${NESTMATE_ZIP_NAME}
  DEPENDS ${NESTMATE_ZIP_FILES} ${NESTMATE_ZIP_TARGETS}
  COMMENT "Packing ${NESTMATE_ZIP_NAME}.zip" VERBATIM)
add_custom_target(windows_zip ALL DEPENDS ${CMAKE_BINARY_DIR}/${NESTMATE_ZIP_NAME}.zip)
