target_sources(corvane_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/qt_timer_scheduler.h
  ${CMAKE_CURRENT_LIST_DIR}/qt_timer_scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_collator.h
  ${CMAKE_CURRENT_LIST_DIR}/qt_collator.cpp
)
