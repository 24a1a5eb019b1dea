# Release archives made by CPack from the installation:
#   native:  a Debian package, korvel_<version>_<arch>.deb, installing
#            below /usr, its programs stripped, with their debug symbols in
#            korvel-dbgsym_<version>_<arch>.ddeb (a RelWithDebInfo or Debug
#            build has them); /usr/share/doc/korvel/ holds the README, the
#            host guide, the example settings, the changelog and the
#            machine-readable copyright file
#   Windows: a ZIP, korvel-<version>-win32.zip, holding one folder with
#            bin/, include/ and lib/
# Make them with `cpack` in the build tree.
set(CPACK_PACKAGE_NAME korvel)
set(CPACK_PACKAGE_VENDOR "KORVEL")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "mail-scanning plug-in, its parameter library and the korvel host tool")
set(CPACK_PACKAGE_DESCRIPTION
    "KORVEL is the business-logic plug-in of a mail-scanning anti-virus host:
it reads the settings that steer the scanning of mail and answers whether a
file name falls under the include or the exclude masks. The package holds
the plug-in, the parameter and error library qxcp with its headers, and
korvel, the tool that loads the plug-in as the host does and checks a
settings tree before it goes into production.")
set(CPACK_PACKAGE_CONTACT "KORVEL developers <korvel@example.org>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME korvel-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # dpkg-shlibdeps works out the dependencies on the system's libraries;
  # the package's own library is found in the package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
  # The parameter library is a shared library of the package: its shlibs
  # file, and the linker cache renewed through dpkg's trigger.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/triggers)
  # Stripped programs, their symbols in a package of their own.
  set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/debian/repair_dbgsym.cmake)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The package's documentation, as Debian places it.
  set(KORVEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/korvel)
  set(changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  find_program(KORVEL_GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND ${KORVEL_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/cmake/debian/changelog > ${changelog}
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
  add_custom_target(korvel_changelog ALL DEPENDS ${changelog})
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${changelog}
                ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/host-guide.md
          DESTINATION ${KORVEL_DOC_DIR})
  install(FILES ${CMAKE_SOURCE_DIR}/examples/settings.json DESTINATION ${KORVEL_DOC_DIR}/examples)
endif()

include(CPack)
