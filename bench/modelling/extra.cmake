# The levelization benchmark drives zlev through the fit harness of the tests.
target_sources(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/modelling/fit_harness.cpp)
target_link_libraries(${bench_target} PRIVATE zav_test_step)
