corvane_add_test(known_apps_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/known_apps_test.cpp)
