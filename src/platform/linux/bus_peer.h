#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

class QDBusConnection;

namespace corvane {

// The process that owns a bus name (unique or well-known), as the bus daemon knows it: not
// what a name like "org.kde.app-1234" claims. Absent when nobody owns it, the bus does not
// answer within timeoutMs, or the bus is not connected.
std::optional<pid_t> busNameProcess(const QDBusConnection& bus, const QString& name, int timeoutMs);

} // namespace corvane
