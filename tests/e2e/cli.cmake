# The corvane command line end to end, run as a program on the private desktop.
corvane_add_test(cli_e2e_test SOURCES cli_e2e_test.cpp
  LIBS corvane_e2e_rig Qt6::Core
  LABELS e2e)
target_compile_definitions(cli_e2e_test PRIVATE CORVANE_BINARY="$<TARGET_FILE:corvane>")
add_dependencies(cli_e2e_test corvane)
