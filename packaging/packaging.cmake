# packaging.cmake: where `make install` puts the tool, its data, its manual page and its
# copyright file, what the tool is told about that layout, and the Debian package of the
# same files (`make package`, through CPack).
include(GNUInstallDirs)

# The tool finds its data relative to its own path, so the same binary works under any
# prefix, in a DESTDIR staging and in an unpacked package.
file(RELATIVE_PATH NESTMATE_DATA_FROM_BINDIR "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/nestmate/nestmate.dat")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/data_location.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS NESTMATE_DATA_FROM_BINDIR="${NESTMATE_DATA_FROM_BINDIR}")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/options.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS NESTMATE_VERSION="${PROJECT_VERSION}")

# Hardened as Debian builds its own packages (dpkg-buildflags): checked buffer functions where
# the compiler optimises, a canary in every function with an array or an address taken, format
# strings that are not literals refused, and the dynamic links resolved at start and then made
# read-only. The default build and the package are one build, so both ship this. Left out of
# the sanitizer and fuzz builds, whose own checks these would hide or disturb.
if(NOT NESTMATE_SANITIZE AND NOT NESTMATE_FUZZ)
  foreach(target nestmate_core nestmate)
    target_compile_options(${target} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
                           -fstack-protector-strong -Wformat -Werror=format-security)
  endforeach()
  target_link_options(nestmate PRIVATE -Wl,-z,relro -Wl,-z,now)
endif()

# The Debian copyright file: DEP-5, naming the licence of LICENSE and carrying its terms.
include(${CMAKE_SOURCE_DIR}/packaging/licence.cmake)
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)

# The manual page as installed, build/nestmate.1: docs/nestmate.1 with the project's version
# in its footer and the copyright line of LICENSE, filled in at configure time (CMake
# configures anew whenever the page changes), so that neither is written twice.
configure_file(${CMAKE_SOURCE_DIR}/docs/nestmate.1 ${CMAKE_BINARY_DIR}/nestmate.1 @ONLY)

# The manual page and the change log compressed as Debian wants them: gzip -9, and no name
# or time stamp inside, so that the same source gives the same bytes.
set(NESTMATE_GZIPPED)
foreach(doc ${CMAKE_BINARY_DIR}/nestmate.1 ${CMAKE_SOURCE_DIR}/packaging/changelog)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
    COMMAND sh -c "gzip -9nc '${doc}' > '${CMAKE_BINARY_DIR}/${name}.gz'"
    DEPENDS ${doc} VERBATIM)
  list(APPEND NESTMATE_GZIPPED ${CMAKE_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${NESTMATE_GZIPPED})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# All of it in one component, named for the tool: CPack and `make uninstall` install that
# component, whose record is install_manifest_nestmate.txt, so that install_manifest.txt
# stays the record of the last `make install`.
install(TARGETS nestmate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT nestmate)
install(FILES data/nestmate.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/nestmate COMPONENT nestmate)
install(FILES ${CMAKE_BINARY_DIR}/nestmate.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT nestmate)
install(FILES ${CMAKE_BINARY_DIR}/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT nestmate)

# The Debian package: `make package` gives build/nestmate_<version>_<arch>.deb. It builds
# first, so CPack itself only packs what is built: a test can then pack the very build it
# runs in, at once and without a second build running beside it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
# One package of the tool's component (see above), packed from this build.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};nestmate;nestmate;/")
set(CPACK_PACKAGE_NAME nestmate)
set(CPACK_PACKAGE_VENDOR "the nestmate developers")
set(CPACK_PACKAGE_CONTACT "nestmate developers <nestmate@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "breeding-compatibility index for 251 numbered creature kinds")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "nestmate answers a typed creature kind number with the list of its partner\n"
  "kinds, five to a line, from the data file it ships, and prints the list on a\n"
  "line printer, into a file or to a spooler. It draws an 80x25 colour text\n"
  "screen in any text terminal, with a line editor that works key by key, and\n"
  "it can be scripted through redirected standard input and output.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binary really links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
