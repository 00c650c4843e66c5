# Tests of the activity tracker and the auto-quit check, including a day-long soak.
corvane_add_test(activity_tracker_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/activity_tracker_test.cpp)
corvane_add_test(auto_quit_manager_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/auto_quit_rig.h
  ${CMAKE_CURRENT_LIST_DIR}/auto_quit_manager_test.cpp)
corvane_add_test(auto_quit_soak_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/auto_quit_rig.h
  ${CMAKE_CURRENT_LIST_DIR}/auto_quit_soak_test.cpp)
