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
