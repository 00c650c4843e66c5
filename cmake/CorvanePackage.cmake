# The Debian package, built by CPack from the install() rules:
#   cmake --build --preset release --target package   ->  build/release/corvane_<version>_<arch>.deb
# Its Depends come from dpkg-shlibdeps, so they follow the libraries the binary links.
include(GNUInstallDirs)
set(CPACK_PACKAGE_CONTACT "The Corvane developers <corvane@users.noreply.github.com>")

# What Debian puts beside every package: the licence in its machine-readable copyright form and
# a changelog, both under share/doc/corvane (a per-user install gets them too, harmlessly).
set(corvane_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
file(READ ${PROJECT_SOURCE_DIR}/LICENSE corvane_license_text)
string(REGEX REPLACE "\n$" "" corvane_license_text "${corvane_license_text}")
# Each licence line indented by one space; an empty line becomes " ." as the format asks.
string(REGEX REPLACE "\n" "\n " corvane_license_text " ${corvane_license_text}")
string(REGEX REPLACE "\n \n" "\n .\n" corvane_license_text "${corvane_license_text}")
string(REGEX REPLACE "\n \n" "\n .\n" corvane_license_text "${corvane_license_text}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/copyright.in ${CMAKE_CURRENT_BINARY_DIR}/package/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/package/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${CMAKE_CURRENT_BINARY_DIR}/package/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/package/copyright ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz
  DESTINATION ${corvane_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Corvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "quit running applications from the system tray")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/corvane/corvane")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so invisible to dpkg-shlibdeps: the Wayland platform plugin and the
# translations of Qt's own dialogs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis is the summary above; CPack indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Corvane sits in the system tray. A click on its icon opens a list of the
running applications with their CPU and memory use; quit one of them or every
selected one, normally or by force. A never-quit list protects the
applications you care about, background and tray applications are grouped
under the application that started them, and an optional auto-quit ends
applications you have not used for a chosen time.")
include(CPack)
