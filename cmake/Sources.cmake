# Source lists of the three layers. Core files never include Qt Widgets.
set(CORE_SOURCES
  common/prompter.cpp
  common/apppaths.cpp
  common/PubUtils.cpp
  common/xmldoc.cpp
  common/RtfToHtmUnit.cpp
  catalog/dialect.cpp
  catalog/Unit_dm.cpp
  catalog/PubAccess.cpp
  catalog/nativestmt.cpp
  app/settingsstore.cpp
  app/config.cpp
  app/Unit_app.cpp
  app/version.cpp
  import/jobs.cpp
  import/pdmtext.cpp
  import/datatypes.cpp
  import/pdmxml.cpp
  import/pdmimport.cpp
  import/changecheck.cpp
  browser/projecttree.cpp
)

set(UI_SOURCES
  common/widgetprompter.cpp
  common/htmlview.cpp
  import/Unit_waiting.cpp
  browser/pdm_main.cpp
  app/singleinstance.cpp
  app/appstart.cpp
  update/updatewindow.cpp
)

set(CLI_SOURCES
  cli/commands.cpp
)
