#include "linux/dbus/gnome_shell_extension.h"

namespace corvane::gnome_extension {

bool answers(const QDBusConnection& bus, int timeoutMs)
{
    if (!bus.isConnected()) {
        return false;
    }
    QDBusConnection connection(bus);
    return connection.call(call(QStringLiteral("Version")), QDBus::Block, timeoutMs).type()
        == QDBusMessage::ReplyMessage;
}

} // namespace corvane::gnome_extension
