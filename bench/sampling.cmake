# Sampling and helper-scan benchmarks; each prints its ratios against a baseline run in the
# same binary.
foreach(bench resource_sample_bench bundle_scan_bench)
  add_executable(${bench} ${bench}.cpp)
  target_include_directories(${bench} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${bench} PRIVATE corvane_logic corvane_flags benchmark::benchmark)
endforeach()
