# Install rules and the Debian package.
#   cmake --install build --prefix P   the viewer and the user-facing tools in
#                                      P/bin, the data in P/share/vantor-hw1,
#                                      desktop entry, icon, MIME type, man page
#   cpack -G DEB (in the build folder) a .deb whose dependencies come from
#                                      the shared libraries it links

install(TARGETS vantor-hw1 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${NQ_INSTALLED_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Everything the viewer reads at start-up and what main.ui loads.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vantor-hw1
  PATTERN "*.tmp" EXCLUDE)

set(NQ_PKG ${CMAKE_CURRENT_LIST_DIR})
install(FILES ${NQ_PKG}/vantor-hw1.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${NQ_PKG}/vantor-hw1.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${NQ_PKG}/vantor-hw1-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME vantor-hw1.xml)
install(FILES ${CMAKE_SOURCE_DIR}/docs/vantor-hw1.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME vantor-hw1)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vantor HW1 developers <vantor-hw1@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "triangle model viewer comparing hardware and software transforms")
set(CPACK_PACKAGE_DESCRIPTION "Vantor HW1 shows one triangle model in an OpenGL window and compares the
render device's own transform with a software pipeline that culls back faces
and clips lines to a rectangle.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Fonts the engine asks fontconfig for, and the OpenGL drivers for Mesa.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-arphic-uming, libgl1-mesa-dri")
set(CPACK_GENERATOR DEB)
include(CPack)
