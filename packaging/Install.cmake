# Install rules and the Debian package.
#   cmake --install build --prefix P   the viewer and the user-facing tools in
#                                      P/bin, the data in P/share/vantor-hw1,
#                                      desktop entry, icon, MIME type, man page,
#                                      copyright and changelog
#   cpack -G DEB (in the build folder) build/vantor-hw1_<version>_<arch>.deb
#                                      (stripped; dependencies from the shared
#                                      libraries it links) and the debug
#                                      symbols in vantor-hw1-dbgsym_....ddeb

install(TARGETS vantor-hw1 ${NQ_INSTALLED_TOOLS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The data files the viewer reads, and only those: the models of its list,
# main.ui and what it loads (images, sounds, the bar's shader, the embers
# effect and its texture), the help form and text, and the shaded mode's
# materials. Not the effect sources, the effects nothing loads, or any
# picture lying in data/. tests/install/InstallCheck.sh checks the list.
set(NQ_DATA_FILES
  TEAPOT.TRI ORB.TRI GLOBE.TRI
  main.ui help.ui help.txt
  ui/band.png ui/bar.shader ui/buttons.pack ui/buttons.png ui/click.wav
  fx/embers.prt fx/spark.png
  shaders/model.shader shaders/shaded.fx shaders/shaded.glsl shaders/textured.fx shaders/textured.shader)
foreach(file ${NQ_DATA_FILES})
  get_filename_component(folder ${file} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/data/${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/vantor-hw1/${folder})
endforeach()

set(NQ_PKG ${CMAKE_CURRENT_LIST_DIR})
install(FILES ${NQ_PKG}/vantor-hw1.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The icon at the usual hicolor sizes, each drawn for its size by tools/iconart.
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES ${NQ_PKG}/icons/vantor-hw1-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME vantor-hw1.png)
endforeach()
install(FILES ${NQ_PKG}/vantor-hw1-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  RENAME vantor-hw1.xml)

# The package's maintainer: the packager's own DEBFULLNAME and DEBEMAIL, as
# Debian's tools take them, else the author of the commit being packaged;
# -DNQ_PACKAGE_MAINTAINER="Name <mail>" sets it outright. The changelog
# entry carries the same name and that commit's date.
string(TIMESTAMP NQ_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(NOT NQ_PACKAGE_MAINTAINER)
  if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
    set(NQ_PACKAGE_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    execute_process(COMMAND git log -1 --format=%an%x20<%ae>
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE NQ_PACKAGE_MAINTAINER
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT NQ_PACKAGE_MAINTAINER)
    message(WARNING "No package maintainer known: set DEBFULLNAME and DEBEMAIL, "
      "or configure with -DNQ_PACKAGE_MAINTAINER=\"Name <mail>\"")
    set(NQ_PACKAGE_MAINTAINER "Vantor HW1 developers <vantor-hw1@localhost>")
  endif()
endif()
execute_process(COMMAND git log -1 --format=%aD
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE NQ_COMMIT_DATE
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NQ_COMMIT_DATE)
  set(NQ_PACKAGE_DATE "${NQ_COMMIT_DATE}")
endif()
configure_file(${NQ_PKG}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)

# Documentation compressed, as Debian wants it (and man reads it so too):
# a man page for the viewer and one for each tool, the changelog.
set(NQ_GZ_FILES)
set(NQ_MAN_PAGES)
foreach(program vantor-hw1 ${NQ_INSTALLED_TOOLS})
  if(NOT program STREQUAL vantor-hw1)
    set(program vantor-hw1-${program})
  endif()
  list(APPEND NQ_GZ_FILES "${CMAKE_SOURCE_DIR}/docs/${program}.1")
  list(APPEND NQ_MAN_PAGES ${CMAKE_BINARY_DIR}/packaging/${program}.1.gz)
endforeach()
list(APPEND NQ_GZ_FILES ${CMAKE_BINARY_DIR}/packaging/changelog)
set(NQ_GZ_OUTPUTS)
foreach(in ${NQ_GZ_FILES})
  get_filename_component(name ${in} NAME)
  set(out ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${out} COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -P ${NQ_PKG}/Gzip.cmake
    DEPENDS ${in} ${NQ_PKG}/Gzip.cmake VERBATIM)
  list(APPEND NQ_GZ_OUTPUTS ${out})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${NQ_GZ_OUTPUTS})
install(FILES ${NQ_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${NQ_PKG}/copyright
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantor-hw1)

set(CPACK_PACKAGE_NAME vantor-hw1)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${NQ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "triangle model viewer comparing hardware and software transforms")
set(CPACK_PACKAGE_DESCRIPTION "Vantor HW1 shows one triangle model in an OpenGL window and compares the
render device's own transform with a software pipeline that culls back faces
and clips lines to a rectangle.")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The programs are stripped; their debug information goes to vantor-hw1-dbgsym.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The fonts the engine asks fontconfig for (without any, every text is
# blank): depended on, besides the libraries found by shlibdeps. The OpenGL
# drivers for Mesa are recommended.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-arphic-uming")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
set(CPACK_GENERATOR DEB)
set(CPACK_PROJECT_CONFIG_FILE ${NQ_PKG}/CPackOptions.cmake)
include(CPack)
