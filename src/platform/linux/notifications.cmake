# Desktop notifications over org.freedesktop.Notifications, and the string catalogue that gives
# localisation keys their display text, compiled into the resources under :/i18n.
target_sources(corvane_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dbus_notification_center.h
  ${CMAKE_CURRENT_LIST_DIR}/dbus_notification_center.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translations.h
  ${CMAKE_CURRENT_LIST_DIR}/translations.cpp
)

qt_add_lrelease(corvane_platform
  TS_FILES ${PROJECT_SOURCE_DIR}/assets/translations/corvane_en.ts
  QM_FILES_OUTPUT_VARIABLE corvane_qm_files)
qt_add_resources(corvane_platform corvane_translations
  PREFIX /i18n
  BASE ${CMAKE_CURRENT_BINARY_DIR}
  FILES ${corvane_qm_files})
