# The /proc text parsers under libFuzzer, compiled here with the fuzzer's instrumentation.
add_executable(proc_stat_fuzzer
  proc_stat_fuzzer.cpp
  ${CMAKE_SOURCE_DIR}/src/core/process_services.cpp)
target_include_directories(proc_stat_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(proc_stat_fuzzer PRIVATE corvane_flags)
target_compile_options(proc_stat_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(proc_stat_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
