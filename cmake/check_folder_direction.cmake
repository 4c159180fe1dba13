# Fails when a source file includes a header of a folder it must not depend on.
# Folders depend in one direction only, from the top down:
#   browser > livedb > update > scripts > app > import > catalog > common
# A folder may include its own headers and those of folders below it. The
# programs' entries (*/main.cpp) and the command line (cli/) sit above them all.
# Run in script mode: cmake -DSOURCE_DIR=... [-DSTAMP=file] -P check_folder_direction.cmake
set(_order common catalog import app scripts update livedb browser)
set(_violations "")
foreach(_folder IN LISTS _order)
  list(FIND _order ${_folder} _rank)
  file(GLOB _files "${SOURCE_DIR}/${_folder}/*.h" "${SOURCE_DIR}/${_folder}/*.cpp")
  foreach(_file IN LISTS _files)
    get_filename_component(_name ${_file} NAME)
    if(_name STREQUAL "main.cpp")
      continue()
    endif()
    file(STRINGS ${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[A-Za-z_]+/")
    foreach(_line IN LISTS _includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([A-Za-z_]+)/.*" "\\1" _target "${_line}")
      list(FIND _order ${_target} _targetRank)
      if(_targetRank GREATER _rank OR (_targetRank EQUAL -1 AND NOT _target STREQUAL _folder))
        list(APPEND _violations "${_folder}/${_name} includes ${_target}/")
      endif()
    endforeach()
  endforeach()
endforeach()
if(_violations)
  list(JOIN _violations "\n  " _text)
  message(FATAL_ERROR "folders include against their direction (browser > livedb > update > scripts > app > import > catalog > common):\n  ${_text}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
