# Fails when a program needs Qt WebEngine at start: only the code generator's
# module may link it, and the program loads that module when the window opens.
execute_process(COMMAND readelf -d ${PROGRAM} OUTPUT_VARIABLE dyn RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "NEEDED[^\n]*WebEngine[^\n]*" bad "${dyn}")
if(bad)
  message(FATAL_ERROR "${PROGRAM} links Qt WebEngine:\n${bad}")
endif()
message(STATUS "${PROGRAM} starts without Qt WebEngine")
