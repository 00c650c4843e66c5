
corvane_add_test(qt_timer_scheduler_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_timer_scheduler_test.cpp
  LIBS corvane_platform Qt6::Test
  ENVIRONMENT ${CORVANE_QT_TEST_ENV})

corvane_add_test(qt_collator_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/qt_collator_test.cpp
  LIBS corvane_platform
  ENVIRONMENT ${CORVANE_QT_TEST_ENV})
