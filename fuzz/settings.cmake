# The settings-file parser under libFuzzer. The fuzz build leaves Qt out of src/, so the loader
# is compiled here against Qt Core alone. Qt itself is not instrumented: coverage stops at its
# parser's entry points, and its allocations are checked by ASan all the same.
find_package(Qt6 REQUIRED COMPONENTS Core)

add_executable(settings_file_fuzzer
  settings_file_fuzzer.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/linux/json_file_defaults_database.cpp
  ${CMAKE_SOURCE_DIR}/src/settings/defaults_database.cpp)
target_include_directories(settings_file_fuzzer PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(settings_file_fuzzer PRIVATE corvane_flags Qt6::Core)
target_compile_options(settings_file_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(settings_file_fuzzer PRIVATE -fsanitize=fuzzer,address,undefined)
