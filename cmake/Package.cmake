# Installation and the Debian package (cpack -G DEB in the build folder).
#
# Installed, the programs lie in <prefix>/bin and the files they read in
# <prefix>/share/tabulorix, which the package manager owns: at start each user
# gets a program folder of their own, filled from there (common/apppaths.h).

# ---- icons: the drawing, and the bitmap sizes desktops look for ------------------
set(TABULORIX_ICON_SVG ${CMAKE_SOURCE_DIR}/dist/tabulorix.svg)
set(TABULORIX_ICON_SIZES 16 32 48 64 128 256)
set(TABULORIX_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(_icon_pngs)
  foreach(size ${TABULORIX_ICON_SIZES})
    set(_png ${TABULORIX_ICON_DIR}/${size}x${size}/apps/tabulorix.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TABULORIX_ICON_DIR}/${size}x${size}/apps
      COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --format=png --output=${_png} ${TABULORIX_ICON_SVG}
      DEPENDS ${TABULORIX_ICON_SVG}
      COMMENT "Drawing the ${size}x${size} icon")
    list(APPEND _icon_pngs ${_png})
    install(FILES ${_png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(icons ALL DEPENDS ${_icon_pngs})
else()
  message(WARNING "rsvg-convert (Debian librsvg2-bin) not found: the package will have no bitmap icons")
endif()

# ---- what is installed -------------------------------------------------------------
# Installing (and cpack) takes the programs as built: build them first
# (cmake --build build). Without this, every install would first build every
# target of the tree, tests and benchmarks included.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The updater is left out: an installed program is updated by the package
# manager, and the version check says so instead of starting it.
install(TARGETS tabulorix tabulorix-cli RUNTIME DESTINATION bin)
# The code generator window (Qt WebEngine), loaded by the program from
# ../lib/tabulorix when the window first opens.
install(TARGETS tabulorix_coder LIBRARY DESTINATION lib/tabulorix)
install(FILES ${TABULORIX_BIN_DIR}/db1.txt DESTINATION share/tabulorix)
# Every file the program folder gets from dist/, except the desktop entry and
# its drawing, which go where desktops look for them.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/dist/ DESTINATION share/tabulorix
  PATTERN tabulorix.desktop EXCLUDE
  PATTERN tabulorix.svg EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/dist/tabulorix.desktop DESTINATION share/applications)
install(FILES ${TABULORIX_ICON_SVG} DESTINATION share/icons/hicolor/scalable/apps)

# ---- the Debian package -----------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tabulorix)
set(CPACK_PACKAGE_VENDOR "Tabulorix")
set(CPACK_PACKAGE_CONTACT "Tabulorix developers <tabulorix@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "data dictionary reader for physical data models")
set(CPACK_PACKAGE_DESCRIPTION
  "Tabulorix reads PowerDesigner physical data models (.pdm) into its own catalog\n"
  "and lets developers and DBAs browse, search, document and check those data\n"
  "dictionaries without the modelling tool. A command-line front end,\n"
  "tabulorix-cli, works on the same catalog without a display.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_STRIP_FILES ON)
# Libraries the programs link are found by dpkg-shlibdeps; what they load at
# run time is named here: the SQLite driver of the catalog, the windowing
# plug-ins, the translations of Qt's own dialogs and a font with Chinese glyphs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, qt6-translations-l10n, fonts-wqy-microhei")
# Live databases: the drivers of each kind, Access files, and the keyring
# that keeps data-source passwords; xdg-utils opens files and pages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libqt6sql6-psql, libqt6sql6-mysql, libqt6sql6-odbc, unixodbc, odbc-mdbtools, mdbtools, tdsodbc, gnome-keyring, xdg-utils")
include(CPack)
