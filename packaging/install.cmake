# Installs the desktop side of Tolkara next to the program: the desktop
# entry (which starts "tolkara --desktop-start"), the application icon,
# its AppStream metainfo,
# and the template icon file with every tooltype switched off, which users
# copy to ~/.config/tolkara/tolkara.info.  Included by the top CMakeLists
# after GNUInstallDirs.
# The desktop entry and the metainfo are written in German, the program's
# own language; msgfmt adds each catalogue's translations of their texts
# (Name[en]=..., xml:lang="en") from po/ (po/LINGUAS).
set(TOLKARA_DESKTOP ${CMAKE_BINARY_DIR}/packaging/tolkara.desktop)
add_custom_command(OUTPUT ${TOLKARA_DESKTOP}
  COMMAND ${TOLKARA_MSGFMT} --desktop --template=${CMAKE_CURRENT_LIST_DIR}/tolkara.desktop
          -d ${CMAKE_SOURCE_DIR}/po -o ${TOLKARA_DESKTOP}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tolkara.desktop ${TOLKARA_PO_FILES}
          ${CMAKE_SOURCE_DIR}/po/LINGUAS VERBATIM)
install(FILES ${TOLKARA_DESKTOP} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tolkara.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The same picture drawn at 48 x 48, the size GTK gives a window's icon:
# with it the window icon is read as PNG, so a start never loads the SVG
# renderer (librsvg and its libraries, some 8 MiB).
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tolkara-48.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps RENAME tolkara.png)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/tolkara.info
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tolkara)
# The AppStream description that software centres show, named by its
# component ID; its release is the version and date of base/version.h (the
# date turned from day.month.year into the ISO form AppStream wants).
file(STRINGS ${CMAKE_SOURCE_DIR}/base/version.h TOLKARA_DATE_LINE REGEX "^#define TOLKARA_DATE ")
string(REGEX REPLACE ".*\"([0-9][0-9])\\.([0-9][0-9])\\.([0-9][0-9][0-9][0-9])\".*" "\\3-\\2-\\1"
       TOLKARA_RELEASE_DATE "${TOLKARA_DATE_LINE}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/org.example.tolkara.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/german/org.example.tolkara.metainfo.xml @ONLY)
set(TOLKARA_METAINFO ${CMAKE_BINARY_DIR}/org.example.tolkara.metainfo.xml)
add_custom_command(OUTPUT ${TOLKARA_METAINFO}
  COMMAND ${TOLKARA_MSGFMT} --xml
          --template=${CMAKE_BINARY_DIR}/packaging/german/org.example.tolkara.metainfo.xml
          -d ${CMAKE_SOURCE_DIR}/po -o ${TOLKARA_METAINFO}
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/german/org.example.tolkara.metainfo.xml
          ${TOLKARA_PO_FILES} ${CMAKE_SOURCE_DIR}/po/LINGUAS VERBATIM)
install(FILES ${TOLKARA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
add_custom_target(tolkara_desktop_files ALL DEPENDS ${TOLKARA_DESKTOP} ${TOLKARA_METAINFO})

# The window classes' module: the program looks for it only beside itself
# and in <folder of the program>/../lib/tolkara/ (platform/front/
# intuition_front.cpp), so it goes to lib/tolkara under the prefix, beside
# the bin folder, whatever the system's library folder is called.
install(TARGETS tolkara_gtk LIBRARY DESTINATION lib/tolkara)

# The manual page tolkara(1), German like the program, with the version
# and date of base/version.h, installed gzip'd as manual pages are.
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolkara.1.in ${CMAKE_BINARY_DIR}/packaging/tolkara.1 @ONLY)

# gzip -9n: the most compression and no name or time stamp in the header,
# so the same text always gives the same file.
find_program(TOLKARA_GZIP gzip REQUIRED)
function(tolkara_gzip src out)
  add_custom_command(OUTPUT ${out}
    COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${TOLKARA_GZIP} ${src} ${out}
    DEPENDS ${src} VERBATIM)
endfunction()
tolkara_gzip(${CMAKE_BINARY_DIR}/packaging/tolkara.1 ${CMAKE_BINARY_DIR}/packaging/tolkara.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/tolkara.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The English page, where man looks under an English locale (man/en/man1).
configure_file(${CMAKE_CURRENT_LIST_DIR}/tolkara.en.1.in ${CMAKE_BINARY_DIR}/packaging/en/tolkara.1 @ONLY)
tolkara_gzip(${CMAKE_BINARY_DIR}/packaging/en/tolkara.1 ${CMAKE_BINARY_DIR}/packaging/en/tolkara.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/en/tolkara.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/en/man1)
