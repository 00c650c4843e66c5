# Tests of the Linux workspace: parsers, the merge of its layers, real processes.
corvane_add_test(workspace_parsers_test
  SOURCES workspace_parsers_test.cpp
  LIBS corvane_platform)
corvane_add_test(app_merge_test
  SOURCES app_merge_test.cpp
  LIBS corvane_platform)
corvane_add_test(linux_workspace_test
  SOURCES linux_workspace_test.cpp
  LIBS corvane_platform
  ENVIRONMENT ${CORVANE_QT_TEST_ENV})
# The bus layers (GTK and KDE quit actions, tray items, systemd units) against peers on a
# private session bus.
add_executable(workspace_dbus_test ${CMAKE_CURRENT_LIST_DIR}/workspace_dbus_test.cpp)
set_target_properties(workspace_dbus_test PROPERTIES AUTOMOC ON)
target_link_libraries(workspace_dbus_test PRIVATE
  corvane_platform corvane_flags Qt6::DBus GTest::gtest)
add_test(NAME workspace_dbus_test
  COMMAND dbus-run-session -- $<TARGET_FILE:workspace_dbus_test>)
set_tests_properties(workspace_dbus_test PROPERTIES
  ENVIRONMENT "${CORVANE_QT_TEST_ENV}" TIMEOUT 120)
corvane_add_test(linux_application_test
  SOURCES linux_application_test.cpp
  LIBS corvane_platform)
corvane_add_test(default_app_quitter_test
  SOURCES default_app_quitter_test.cpp
  LIBS corvane_platform)
