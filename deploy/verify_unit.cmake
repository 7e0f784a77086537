# Runs systemd-analyze verify on the unit; any output (an unknown key, a missing program, a
# wrong value) fails, since the tool exits 0 on many of them.
execute_process(COMMAND ${ANALYZE} verify --man=no ${UNIT}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify: status ${status}\n${out}${err}")
endif()
message(STATUS "systemd-analyze verify: clean")
