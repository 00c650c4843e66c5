# The activity tracker and the once-a-minute auto-quit check.
target_sources(corvane_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/activity_tracker.h
  ${CMAKE_CURRENT_LIST_DIR}/activity_tracker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/auto_quit_manager.h
  ${CMAKE_CURRENT_LIST_DIR}/auto_quit_manager.cpp
)
