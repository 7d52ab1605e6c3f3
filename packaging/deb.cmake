# The Debian package, built in the build folder with
#     cpack -G DEB                  (or: cmake --build build --target package)
# as tolkara_<version>_<arch>.deb.  It holds what "cmake --install" puts
# under /usr: the program, the window module, the desktop entry, the icon,
# the AppStream metainfo and the tooltype template.  Its dependencies are
# curl, which the program runs for every request, and the libraries that
# dpkg-shlibdeps finds the program and the module linked against (GTK 3
# for the module, jansson, the C library), so a package built against
# other library versions names those.  Nothing is made at installation (its
# only maintainer scripts are the ldconfig calls CPack adds for a shared
# object under /usr/lib, here the module), so "apt-get purge tolkara"
# leaves nothing behind; the settings folder in each user's home is the
# user's own.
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
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # tolkara_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://example.org/tolkara)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "curl")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
