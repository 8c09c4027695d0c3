# The probability benchmark runs the library side by side with Boost.Math
# (headers only) and R's standalone math library (Debian r-mathlib).
find_package(Boost QUIET)
if(Boost_FOUND)
  target_link_libraries(${bench_target} PRIVATE Boost::headers)
endif()
target_compile_definitions(${bench_target} PRIVATE MATHLIB_STANDALONE)
target_link_libraries(${bench_target} PRIVATE Rmath)
