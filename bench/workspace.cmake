# Refresh of the app list over about 300 apps in their own app units.
if(NOT CORVANE_LOGIC_ONLY)
  add_executable(workspace_refresh_bench workspace_refresh_bench.cpp)
  target_link_libraries(workspace_refresh_bench PRIVATE corvane_platform corvane_logic corvane_flags benchmark::benchmark)
endif()
