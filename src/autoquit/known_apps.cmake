target_sources(corvane_logic PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/known_apps.h
  ${CMAKE_CURRENT_LIST_DIR}/known_apps.cpp
)
