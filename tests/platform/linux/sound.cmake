corvane_add_test(qt_sound_loader_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_sound_loader_test.cpp
  LIBS corvane_platform Qt6::Test
  ENVIRONMENT ${CORVANE_QT_TEST_ENV})
