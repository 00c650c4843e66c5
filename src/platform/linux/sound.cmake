# The quit sound: the loader and the sound itself, compiled into the resources under :/sounds.
target_sources(corvane_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/qt_sound_loader.h
  ${CMAKE_CURRENT_LIST_DIR}/qt_sound_loader.cpp
)
qt_add_resources(corvane_platform corvane_sounds
  PREFIX /sounds
  BASE ${PROJECT_SOURCE_DIR}/assets
  FILES ${PROJECT_SOURCE_DIR}/assets/quit-sound.wav)
