# The levelization benchmark drives zlev through the fit harness of the tests.
find_package(GTest REQUIRED)
target_sources(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/modelling/fit_harness.cpp)
target_include_directories(${bench_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(${bench_target} PRIVATE GTest::gtest)
