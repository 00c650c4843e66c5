# The Linux workspace: process table, app units, desktop entries, X11 windows, tray items.
target_sources(corvane_platform PRIVATE
  app_icon_loader.cpp
  app_icon_loader.h
  app_merge.cpp
  app_merge.h
  app_unit.cpp
  app_unit.h
  default_app_quitter.cpp
  default_app_quitter.h
  desktop_entry.cpp
  desktop_entry.h
  desktop_entry_index.cpp
  desktop_entry_index.h
  flatpak_info.cpp
  flatpak_info.h
  key_file.cpp
  key_file.h
  linux_application.cpp
  linux_application.h
  linux_workspace.cpp
  linux_workspace.h
  process_table.cpp
  process_table.h
  window_record.h
  x11_window_source.cpp
  x11_window_source.h
)
