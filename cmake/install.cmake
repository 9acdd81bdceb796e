# Installing as a desktop program: the program in bin/, its desktop entry in
# the applications menu and its icon in the hicolor theme, named after the
# application identifier; `cpack -G DEB` makes the same into a Debian package.
include(GNUInstallDirs)

set(TESSARY_ID com.morwick.tessary)

install(TARGETS tessary RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The entry names the program by its full path under the prefix given at
# install time (`cmake --install --prefix`), not the one at configure time.
install(CODE "
  set(TESSARY_ID ${TESSARY_ID})
  set(TESSARY_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/tessary\")
  configure_file(${CMAKE_SOURCE_DIR}/packaging/tessary.desktop.in
                 ${CMAKE_BINARY_DIR}/install-desktop/${TESSARY_ID}.desktop @ONLY)
  file(INSTALL ${CMAKE_BINARY_DIR}/install-desktop/${TESSARY_ID}.desktop
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications\")
")
foreach(icon IN ITEMS "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET icon 0 file)
  list(GET icon 1 size)
  install(FILES ${CMAKE_SOURCE_DIR}/icons/${file} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME ${TESSARY_ID}.png)
endforeach()

set(CPACK_PACKAGE_NAME tessary)
set(CPACK_PACKAGE_VENDOR "Morwick")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Clipboard history with a search panel on a global shortcut")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tessary)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tessary developers <tessary@morwick.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The recognition engine is opened at run time, so the linked libraries that
# the package's dependencies are found from do not name it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtesseract5")
# Text recognition reads the English data when the user's languages have none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-eng")
include(CPack)
