#pragma once

#include "linux/dbus/bus_peer.h"

#include <QString>
#include <QStringList>

class QDBusConnection;

namespace corvane {

// What an object says of itself in its introspection data.
struct IntrospectedNode {
    QStringList children; // direct child node names
    QStringList interfaces;
};
IntrospectedNode parseIntrospection(const QString& xml);

// Asks a KXmlGui application to quit through the file_quit action each of its main windows
// exports (/<app>/<Window>/actions/file_quit, org.qtproject.Qt.QAction.trigger): the same as
// File > Quit, so the app runs its close checks and may prompt. Only on connections owned by
// one of the app's processes, only for enabled actions; never QCoreApplication::quit, which
// in Qt 5 ends the app without asking. A call that is not answered in time counts as
// delivered (the app is busy with it, most likely prompting) and the remaining windows wait;
// any other question it leaves unanswered ends the attempt (unresponsive).
BusQuitResult requestKdeQuit(const QDBusConnection& bus, const BusQuitTarget& app, const BusBudget& budget);

} // namespace corvane
