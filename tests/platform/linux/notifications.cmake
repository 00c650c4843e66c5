# The notification center against a recording server, on a private session bus.

add_executable(dbus_notification_center_test ${CMAKE_CURRENT_LIST_DIR}/dbus_notification_center_test.cpp)
set_target_properties(dbus_notification_center_test PROPERTIES AUTOMOC ON)
target_link_libraries(dbus_notification_center_test PRIVATE
  corvane_platform corvane_flags Qt6::Test Qt6::DBus GTest::gmock GTest::gtest)
add_test(NAME dbus_notification_center_test
  COMMAND dbus-run-session -- $<TARGET_FILE:dbus_notification_center_test>)
set_tests_properties(dbus_notification_center_test PROPERTIES
  ENVIRONMENT "${CORVANE_QT_TEST_ENV}" TIMEOUT 120)
