# The probability benchmark runs the library side by side with Boost.Math
# (headers only) and R's standalone math library (Debian r-mathlib).
zav_require(Boost libboost-dev)
find_library(ZAV_RMATH_LIBRARY Rmath)
if(NOT ZAV_RMATH_LIBRARY)
  message(FATAL_ERROR "Rmath was not found: install the Debian package r-mathlib "
                      "(tools/setup.sh installs what the build needs).")
endif()
target_link_libraries(${bench_target} PRIVATE Boost::headers ${ZAV_RMATH_LIBRARY})
target_compile_definitions(${bench_target} PRIVATE MATHLIB_STANDALONE)

# The accuracy survey of the t and chi-square quantiles against 50-digit
# references (tools/quantile_accuracy), built beside the benchmark.
add_executable(quantile_accuracy ${PROJECT_SOURCE_DIR}/tools/quantile_accuracy/quantile_accuracy.cpp)
target_link_libraries(quantile_accuracy PRIVATE zav_module zav_platform Boost::headers)
