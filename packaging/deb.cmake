# The Debian package, built in the build folder with
#     cpack -G DEB                  (or: cmake --build build --target package)
# as tolkara_<version>-<release>_<arch>.deb.  It holds what "cmake --install"
# puts under /usr: the program (stripped), the window module (stripped), the
# desktop entry, the icon, the AppStream metainfo, the tooltype template,
# the manual page, in share/doc/tolkara the Debian changelog and the
# copyright file (packaging/changelog, packaging/copyright), and the lintian
# tags that do not apply (packaging/lintian-overrides).
#
# Its dependencies are curl, which the program runs for every request,
# and the libraries that dpkg-shlibdeps finds the program and the module
# linked against (GTK 3 for the module, jansson, the C library), so a
# package built against other library versions names those.  dpkg-shlibdeps is run by
# packaging/deb_depends.cmake.in, not by CPack: CPack would go on without
# it and make a package that cannot start, and it would add ldconfig calls
# for the module, which lies in a private folder that ldconfig never
# reads.  So the package has no maintainer scripts: nothing is made at
# installation, and "apt-get purge tolkara" leaves nothing behind; the
# settings folder in each user's home is the user's own.
# Included by the top CMakeLists after the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolkara)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tolkara-Team <tolkara@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "translate texts with the DeepL service")
set(CPACK_PACKAGE_DESCRIPTION "Tolkara is a small desktop translation tool: type or paste a text, pick
the target language and press the button; the translation appears in a
second editor, with the language the service detected.  The work is done
by the DeepL API (a free key is needed), reached through curl.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The Debian revision: raised with each new entry of packaging/changelog
# for the same program version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tolkara_<version>-<release>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://example.org/tolkara)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "curl")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_STRIP_FILES ON)

# The changelog's newest entry must be this package's version, so that a
# new version cannot be packaged without its entry.
set(TOLKARA_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog TOLKARA_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT TOLKARA_CHANGELOG_TOP MATCHES "^tolkara \\(${TOLKARA_DEB_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${TOLKARA_CHANGELOG_TOP}\", "
          "not with an entry for tolkara ${TOLKARA_DEB_VERSION}: add one")
endif()
tolkara_gzip(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
              ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The lintian tags that do not apply to this package, each with its reason.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tolkara)
add_custom_target(tolkara_papers ALL DEPENDS
  ${CMAKE_BINARY_DIR}/packaging/tolkara.1.gz ${CMAKE_BINARY_DIR}/packaging/en/tolkara.1.gz
  ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)

# cpack reads this file before it builds the package: it finds the
# libraries' dependencies, or stops.
configure_file(${CMAKE_CURRENT_LIST_DIR}/deb_depends.cmake.in
               ${CMAKE_BINARY_DIR}/packaging/deb_depends.cmake.in @ONLY)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/deb_depends.cmake
     INPUT ${CMAKE_BINARY_DIR}/packaging/deb_depends.cmake.in)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/deb_depends.cmake)
include(CPack)
