tabulorix_test(test_pubutils SOURCES test_pubutils.cpp)
tabulorix_test(test_catalog SOURCES test_catalog.cpp)
tabulorix_test(test_config SOURCES test_config.cpp)
tabulorix_test(test_startup SOURCES test_startup.cpp)
tabulorix_test(test_jobs BOTH_ENGINES SOURCES test_jobs.cpp)
tabulorix_test(test_cli BOTH_ENGINES SOURCES test_cli.cpp)
tabulorix_test(test_import BOTH_ENGINES SOURCES test_import.cpp)
tabulorix_test(test_corpus BOTH_ENGINES SOURCES test_corpus.cpp)
tabulorix_test(test_mainwindow WIDGETS BOTH_ENGINES SOURCES test_mainwindow.cpp)
tabulorix_test(test_waiting WIDGETS SOURCES test_waiting.cpp)
tabulorix_test(test_importui WIDGETS BOTH_ENGINES SOURCES test_importui.cpp)
tabulorix_test(test_singleinstance SOURCES test_singleinstance.cpp)
tabulorix_test(test_pdmtext SOURCES test_pdmtext.cpp)
tabulorix_test(test_rtf SOURCES test_rtf.cpp)
tabulorix_test(test_pages SOURCES test_pages.cpp)
tabulorix_test(test_gb18030 SOURCES test_gb18030.cpp)
tabulorix_test(test_search BOTH_ENGINES SOURCES test_search.cpp)
tabulorix_test(test_searchindex BOTH_ENGINES SOURCES test_searchindex.cpp)
tabulorix_test(test_projects WIDGETS BOTH_ENGINES SOURCES test_projects.cpp)
tabulorix_test(test_pagecommands SOURCES test_pagecommands.cpp)
tabulorix_test(test_browse WIDGETS BOTH_ENGINES SOURCES test_browse.cpp)
tabulorix_test(test_scripts SOURCES test_scripts.cpp)
tabulorix_test(test_scriptwindows WIDGETS BOTH_ENGINES SOURCES test_scriptwindows.cpp)
tabulorix_test(test_dbreaders SOURCES test_dbreaders.cpp)
tabulorix_test(test_gridexport SOURCES test_gridexport.cpp)
tabulorix_test(test_exportspeed SOURCES test_exportspeed.cpp)

# The core library must not pull in any Qt Widgets or Gui code.
add_test(NAME core_links_no_widgets
  COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:tabulorix_core> -P ${CMAKE_CURRENT_SOURCE_DIR}/check_core_no_widgets.cmake)

# Folders include in one direction: the sources pass, and a catalog file that
# includes a browser header is refused.
add_test(NAME folders_include_in_one_direction
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/check_folder_direction.cmake)
add_test(NAME folder_check_refuses_an_upward_include
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/fixtures/layering -P ${CMAKE_SOURCE_DIR}/cmake/check_folder_direction.cmake)
set_tests_properties(folder_check_refuses_an_upward_include PROPERTIES
  PASS_REGULAR_EXPRESSION "catalog/store.cpp includes browser/"
  FAIL_REGULAR_EXPRESSION "browser/page.cpp includes")

# These start the programs themselves.
foreach(t test_cli test_singleinstance test_import)
  if(TARGET ${t})
    add_dependencies(${t} tabulorix tabulorix-cli)
  endif()
endforeach()
tabulorix_test(test_desktop WIDGETS SOURCES test_desktop.cpp)

# Not a test: takes the README's pictures of the main window (doc/screenshots.sh).
add_executable(shot_mainwindow shot_mainwindow.cpp $<TARGET_OBJECTS:tabulorix_testenv>)
target_include_directories(shot_mainwindow PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(shot_mainwindow PRIVATE tabulorix_ui Qt6::Test)
set_target_properties(shot_mainwindow PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(shot_mainwindow catalog_template program_files tabulorix-cli)
tabulorix_test(test_conntarget SOURCES test_conntarget.cpp)
tabulorix_test(test_livedb SOURCES test_livedb.cpp)
tabulorix_test(test_dbimport BOTH_ENGINES SOURCES test_dbimport.cpp)

# Data sources: the store, the passwords kept for the run when no keyring runs,
# and the command line; then the same program inside a session with a real
# Secret Service (GNOME Keyring) for the keyring path.
tabulorix_test(test_datasources BOTH_ENGINES SOURCES test_datasources.cpp)
if(TARGET test_datasources)
  add_dependencies(test_datasources tabulorix-cli)
  get_test_property(test_datasources ENVIRONMENT _datasources_env)
  add_test(NAME test_datasources_keyring
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/with_keyring.sh $<TARGET_FILE:test_datasources>)
  set_tests_properties(test_datasources_keyring PROPERTIES
    ENVIRONMENT "${_datasources_env};TABULORIX_TEST_KEYRING=1" SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
tabulorix_test(test_datasrcwindows WIDGETS BOTH_ENGINES SOURCES test_datasrcwindows.cpp)
tabulorix_test(test_livedbwindows WIDGETS BOTH_ENGINES SOURCES test_livedbwindows.cpp)
tabulorix_test(test_dbimportcli BOTH_ENGINES SOURCES test_dbimportcli.cpp)
if(TARGET test_dbimportcli)
  add_dependencies(test_dbimportcli tabulorix-cli)
endif()
# The catalog kept in PostgreSQL, through the command line and in the main window.
tabulorix_test(test_catalogpg SOURCES test_catalogpg.cpp)
tabulorix_test(test_catalogpgwindow WIDGETS SOURCES test_catalogpgwindow.cpp)
foreach(_t test_catalogpg test_catalogpgwindow)
  if(TARGET ${_t})
    add_dependencies(${_t} tabulorix-cli)
  endif()
endforeach()

# Version check and updater, against a local web server started by the tests.
tabulorix_test(test_update SOURCES test_update.cpp updateserver.cpp)
tabulorix_test(test_updatewindows WIDGETS SOURCES test_updatewindows.cpp updateserver.cpp)
tabulorix_test(test_compare BOTH_ENGINES SOURCES test_compare.cpp)
if(TARGET test_compare)
  add_dependencies(test_compare tabulorix-cli)
endif()
tabulorix_test(test_comparewindow WIDGETS BOTH_ENGINES SOURCES test_comparewindow.cpp)
tabulorix_test(test_databrowser WIDGETS BOTH_ENGINES SOURCES test_databrowser.cpp)
if(TARGET test_databrowser)
  add_dependencies(test_databrowser tabulorix-cli)
endif()

# The program folder of an installed program, and the Debian package itself:
# built once by cpack from this tree, listed, validated, unpacked and started.
tabulorix_test(test_package SOURCES test_package.cpp)
add_test(NAME package_deb
  COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/check_package.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
set_tests_properties(package_deb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

# Outside tools, plug-ins and the code generator window (Qt WebEngine, headless).
tabulorix_test(test_tools WIDGETS BOTH_ENGINES SOURCES test_tools.cpp)
if(TARGET test_tools)
  target_link_libraries(test_tools PRIVATE Qt6::WebEngineWidgets)
  add_dependencies(test_tools tabulorix_coder)
  # Chromium's sandbox does not start for root (tests run as root in CI).
  set_property(TEST test_tools APPEND PROPERTY ENVIRONMENT "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox")
endif()
# The program starts without Qt WebEngine; only the code generator's module links it.
add_test(NAME program_starts_without_webengine
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tabulorix> -P ${CMAKE_CURRENT_SOURCE_DIR}/check_no_webengine.cmake)
