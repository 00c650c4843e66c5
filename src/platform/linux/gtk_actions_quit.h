#pragma once

#include "platform/linux/app_merge.h"

class QDBusConnection;

namespace corvane {

// Asks a GApplication to quit through its exported "quit" action (org.gtk.Actions), as the
// desktop's own Quit does: the app may prompt for unsaved work. Only when the action exists,
// is enabled and takes no parameter, and the bus name belongs to one of the app's processes.
// Each call waits at most timeoutMs. True when the activation was delivered.
bool requestGtkQuit(const QDBusConnection& bus, const AppDescription& app, int timeoutMs);

} // namespace corvane
