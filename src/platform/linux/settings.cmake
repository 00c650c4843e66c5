# The JSON settings file behind the defaults database.
target_sources(corvane_platform PRIVATE
  json_file_defaults_database.h
  json_file_defaults_database.cpp
)
