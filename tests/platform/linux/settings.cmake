# The JSON settings file, on real files in a temporary directory.
corvane_add_test(json_file_defaults_database_test
  SOURCES json_file_defaults_database_test.cpp
  LIBS corvane_platform)
