# The desktop rig (private Xvfb, icewm, session bus and XDG dirs) and its fixture apps, shared
# by every end-to-end test, and the workspace's own end-to-end tests.

add_library(corvane_e2e_fixture_window STATIC
  fixtures/fixture_window.cpp
  fixtures/fixture_window.h
)
target_link_libraries(corvane_e2e_fixture_window PUBLIC PkgConfig::XCB corvane_flags)

add_executable(fixture_window_app fixtures/fixture_window_app.cpp)
target_link_libraries(fixture_window_app PRIVATE corvane_e2e_fixture_window)
add_executable(fixture_skip_taskbar_app fixtures/fixture_skip_taskbar_app.cpp)
target_link_libraries(fixture_skip_taskbar_app PRIVATE corvane_e2e_fixture_window)
add_executable(fixture_stubborn_app fixtures/fixture_stubborn_app.cpp)
target_link_libraries(fixture_stubborn_app PRIVATE corvane_e2e_fixture_window)
add_executable(fixture_tray_app fixtures/fixture_tray_app.cpp)
target_link_libraries(fixture_tray_app PRIVATE corvane_e2e_fixture_window)
add_executable(fixture_plain_process fixtures/fixture_plain_process.cpp)
target_link_libraries(fixture_plain_process PRIVATE corvane_flags)

# Each fixture is installed alone in a directory of its own, as an app is: a force quit scans
# the app's directory for helpers, and must not find the test programs or the other fixtures.
set(CORVANE_E2E_APPS_DIR ${CMAKE_CURRENT_BINARY_DIR}/apps)
foreach(fixture fixture_window_app fixture_skip_taskbar_app fixture_stubborn_app fixture_tray_app fixture_plain_process)
  set_target_properties(${fixture} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CORVANE_E2E_APPS_DIR}/${fixture})
endforeach()

add_library(corvane_e2e_rig STATIC
  desktop_session.cpp
  desktop_session.h
)
target_include_directories(corvane_e2e_rig PUBLIC ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(corvane_e2e_rig PUBLIC GTest::gtest corvane_flags PRIVATE corvane_logic PkgConfig::XCB)
target_compile_definitions(corvane_e2e_rig PRIVATE
  CORVANE_E2E_APPS_DIR="${CORVANE_E2E_APPS_DIR}"
  CORVANE_E2E_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/output")
# A test that links the rig can start any fixture.
add_dependencies(corvane_e2e_rig
  fixture_window_app fixture_skip_taskbar_app fixture_stubborn_app fixture_tray_app fixture_plain_process)

corvane_add_test(desktop_session_test SOURCES desktop_session_test.cpp LIBS corvane_e2e_rig LABELS e2e)

corvane_add_test(linux_workspace_e2e_test SOURCES linux_workspace_e2e_test.cpp
  LIBS corvane_e2e_rig corvane_platform Qt6::Test
  ENVIRONMENT ${CORVANE_QT_TEST_ENV}
  LABELS e2e)
