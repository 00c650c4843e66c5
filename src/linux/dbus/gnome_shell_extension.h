#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace corvane {

// Where Corvane's GNOME Shell extension answers: on the shell's own bus connection, for the
// owner of Corvane's bus name alone.
namespace gnome_extension {

inline const QString service = QStringLiteral("org.gnome.Shell");
inline const QString objectPath = QStringLiteral("/io/github/corvane/Corvane/Shell");
inline const QString interfaceName = QStringLiteral("io.github.corvane.Corvane.Shell1");

inline QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(service, objectPath, interfaceName, method);
}

// Whether the extension answers within timeoutMs: installed, enabled, and this process owns
// Corvane's bus name.
bool answers(const QDBusConnection& bus, int timeoutMs);

} // namespace gnome_extension

} // namespace corvane
