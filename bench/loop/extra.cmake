# The plain loop computes its p-values and limits with Boost.Math (headers
# only); it has its own main and uses no Google Benchmark.
zav_require(Boost libboost-dev)
target_link_libraries(${bench_target} PRIVATE Boost::headers)
