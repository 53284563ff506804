# An allocation failure names its size and ends the process through fail-fast: not 0,
# not the 101 of an orderly fatal stop.
execute_process(COMMAND ${RUN} ${EXE} ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 50)
message(STATUS "result: ${rc}\nstderr:\n${err}")
string(FIND "${err}" "memory allocation of 1152921504606846976 bytes failed" found)
if(found LESS 0)
  message(FATAL_ERROR "no line naming the failed size")
endif()
if(rc STREQUAL "0" OR rc STREQUAL "101")
  message(FATAL_ERROR "expected a fail-fast end, got ${rc}")
endif()
