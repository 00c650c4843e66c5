# One place for the flags every Corvane target shares.
# The application id: desktop entry, icons, metainfo, session-bus name, autostart file.
set(CORVANE_APP_ID "io.github.corvane.Corvane")
# The licence the about box, the settings window's About tab, the metainfo and the package's
# copyright file name: the SPDX id on the LICENSE file's first line ("MIT License").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE corvane_license_title LIMIT_COUNT 1)
if(NOT corvane_license_title MATCHES "^([A-Za-z0-9.+-]+) License$")
  message(FATAL_ERROR "LICENSE does not start with \"<SPDX id> License\": ${corvane_license_title}")
endif()
set(CORVANE_LICENSE ${CMAKE_MATCH_1})
add_library(corvane_flags INTERFACE)
target_compile_features(corvane_flags INTERFACE cxx_std_20)
target_compile_options(corvane_flags INTERFACE -Wall -Wextra -Wpedantic)
if(CORVANE_WERROR)
  target_compile_options(corvane_flags INTERFACE -Werror)
endif()
target_compile_definitions(corvane_flags INTERFACE
  $<$<CONFIG:Debug>:_GLIBCXX_ASSERTIONS>
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  CORVANE_VERSION="${PROJECT_VERSION}"
  CORVANE_APP_ID="${CORVANE_APP_ID}"
  CORVANE_LICENSE="${CORVANE_LICENSE}")
