# The SQL recipe of docs/data.md for data that do not fit in memory, run in DuckDB
# (npm @duckdb/node-api, which the test installs into the build tree on
# first use) and checked against quor on the raw data: summary_sql.mjs.
# Plain trees only: the engine and its data are the same in every tree, and
# the step's summary input runs under the sanitizers in test_procedure.
if(ZAV_SANITIZE OR ZAV_SANITIZE_THREAD)
  return()
endif()
find_program(ZAV_NODE NAMES node nodejs)
find_program(ZAV_NPM NAMES npm)
if(NOT ZAV_NODE OR NOT ZAV_NPM)
  if(ZAV_TESTS STREQUAL "ON")
    message(FATAL_ERROR "node and npm were not found: install the Debian packages nodejs and npm "
                        "(tools/setup.sh installs what the tests need).")
  endif()
  message(STATUS "node or npm not found: configuring without the SQL recipe test")
  return()
endif()
add_test(NAME summary_sql_duckdb
         COMMAND ${ZAV_NODE} ${CMAKE_CURRENT_LIST_DIR}/summary_sql.mjs ${PROJECT_SOURCE_DIR}/docs/data.md
                 $<TARGET_FILE:quor> ${CMAKE_CURRENT_BINARY_DIR}/recipe)
# About 20 s on a quiet machine, and the package's install the first time.
set_tests_properties(summary_sql_duckdb PROPERTIES TIMEOUT 600 COST 1000)
