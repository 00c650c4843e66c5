#pragma once

#include "linux/dbus/bus_peer.h"

class QDBusConnection;

namespace corvane {

// Asks a GApplication to quit through its exported "quit" action (org.gtk.Actions), as the
// desktop's own Quit does: the app may prompt for unsaved work. Only when the action exists,
// is enabled and takes no parameter, and the bus name belongs to one of the app's processes.
// Each application object is asked once, however many windows name it; the first question
// the app leaves unanswered ends the attempt (unresponsive). An activation that is not
// answered in time was still received: delivered.
BusQuitResult requestGtkQuit(const QDBusConnection& bus, const BusQuitTarget& app, const BusBudget& budget);

} // namespace corvane
