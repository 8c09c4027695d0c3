# The SQL recipe of docs/data.md run in a real engine.
include(${CMAKE_CURRENT_LIST_DIR}/recipe/recipe.cmake)

# The render tests record their fit graphs from fits by the same harness.
if(TARGET test_render)
  target_sources(test_render PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/modelling/fit_harness.cpp)
endif()

# The fit graph tests fit their models with the modelling tests' fit harness.
if(TARGET test_fitgraphs)
  target_sources(test_fitgraphs PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/modelling/fit_harness.cpp)
  # The graph request fixture, the graph texts and the graph contract check.
  target_sources(test_fitgraphs PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/graphrequest/graph_fixture.cpp
                                        ${CMAKE_CURRENT_SOURCE_DIR}/graphs/graph_contract.cpp
                                        ${CMAKE_CURRENT_SOURCE_DIR}/graphs/graph_text.cpp
                                        ${CMAKE_CURRENT_SOURCE_DIR}/graphs/graph_cases.cpp)
endif()

# The threaded levelization tests fit their models with the same harness.
if(TARGET test_threads)
  target_sources(test_threads PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/modelling/fit_harness.cpp)
endif()

# The fit harness program (tools/fit_harness): steps that fit a model from a
# CSV, or read odds ratios or effects from one, and draw the fit graphs.
file(GLOB fit_harness_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/fit_harness/*.cpp)
add_executable(fit_harness ${fit_harness_srcs} ${CMAKE_CURRENT_SOURCE_DIR}/modelling/fit_harness.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/fitgraphs/output_data_rows.cpp)
target_link_libraries(fit_harness PRIVATE zav_test_step zav_module zav_platform)
target_include_directories(fit_harness PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
zav_test_code(fit_harness)
zav_test_program(fit_harness)  # a few files to a translation unit, as the test programs
add_dependencies(fit_harness zav_messages_generated)
zav_require(CLI11 libcli11-dev)
target_link_libraries(fit_harness PRIVATE CLI11::CLI11)
# The fit graph tests run the program's steps.
if(TARGET test_fitgraphs)
  add_dependencies(test_fitgraphs fit_harness)
endif()

# The browser test of the graphs page: headless Chromium (Debian chromium,
# which ./test installs) loads the index.html of each bundled example. A
# build configured by ./run (tests AUTO) goes without it when chromium is
# not installed; ./test (tests ON) requires it.
find_program(ZAV_CHROMIUM NAMES chromium chromium-browser)
if(NOT ZAV_CHROMIUM)
  if(ZAV_TESTS STREQUAL "ON")
    message(FATAL_ERROR "chromium was not found: install the Debian package chromium "
                        "(tools/setup.sh installs what the tests need).")
  endif()
  message(STATUS "chromium not found: configuring without the browser test")
  return()
endif()
add_test(NAME browser_graphs_page
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/render/browser_test.sh $<TARGET_FILE:quor> ${PROJECT_SOURCE_DIR}/examples
                 ${CMAKE_CURRENT_BINARY_DIR}/browser ${ZAV_CHROMIUM})
# The longest test of a tree: a high cost has ctest start it first.
set_tests_properties(browser_graphs_page PROPERTIES TIMEOUT 600 COST 1000)
# The page's messages, headings, grid and contents as Chromium shows them.
add_test(NAME browser_page_reading
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/app/page_browser_test.py $<TARGET_FILE:quor>
                 ${PROJECT_SOURCE_DIR}/examples ${CMAKE_CURRENT_BINARY_DIR}/browser_page ${ZAV_CHROMIUM})
set_tests_properties(browser_page_reading PROPERTIES TIMEOUT 600 COST 900)
