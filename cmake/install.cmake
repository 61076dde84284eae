# Installing: the executables in bin/, the read-only data (port data, help)
# in share/kestrel/, the desktop entry, the icon in the hicolor theme, the
# AppStream metadata and the man page. An installed program keeps what it
# writes in $XDG_DATA_HOME/Kestrel (core/program_folders.h).
include(GNUInstallDirs)

set(KESTREL_APP_ID org.kestrelanalyser.Kestrel)
set(DESKTOP_DIR ${CMAKE_SOURCE_DIR}/data/desktop)

install(TARGETS kestrel kestrel-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS kestrel_network kestrel_print kestrel_location LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/kestrel)
install(FILES ${KESTREL_RUNTIME_DIR}/DefPorts.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrel)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/help DESTINATION ${CMAKE_INSTALL_DATADIR}/kestrel)
install(FILES ${DESKTOP_DIR}/${KESTREL_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DESKTOP_DIR}/${KESTREL_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${DESKTOP_DIR}/${KESTREL_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${DESKTOP_DIR}/icons/${size}x${size}/${KESTREL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/kestrel-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: `cpack -G DEB` in the build folder.
set(CPACK_PACKAGE_NAME kestrel-analyser)
set(CPACK_PACKAGE_VENDOR "Kestrel Analyser")
set(CPACK_PACKAGE_CONTACT "Kestrel Analyser developers <kestrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Understand and answer what your personal firewall blocked")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The shared libraries' packages are found from the executables' links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)


set(CPACK_DEBIAN_PACKAGE_SUGGESTS "whois, xdg-utils")
set(CPACK_GENERATOR DEB)
include(CPack)
