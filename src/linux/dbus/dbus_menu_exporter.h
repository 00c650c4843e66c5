#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class QAction;

namespace corvane {

// A flat menu of actions on the bus as com.canonical.dbusmenu, the menu protocol of
// StatusNotifierItem hosts. Item n is the nth action; 0 is the root. A click the host reports
// triggers the action after the call is answered.
class DBusMenuExporter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DBusMenuExporter)

public:
    // The actions outlive the exporter.
    DBusMenuExporter(QDBusConnection bus, QString path, QList<QAction*> actions, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    // Puts the menu on the bus; false when the path is taken.
    bool publish();
    [[nodiscard]] const QString& path() const { return path_; }

    // What the host is told of item id (0: the root), restricted to names unless empty.
    [[nodiscard]] QVariantMap properties(int id, const QStringList& names = {}) const;
    [[nodiscard]] int itemCount() const { return static_cast<int>(actions_.size()); }
    [[nodiscard]] uint revision() const { return revision_; }
    // The host's event on item id: "clicked" triggers it; false for an unknown item.
    bool handleEvent(int id, const QString& eventId);

Q_SIGNALS:
    void layoutChanged(uint revision);

private:
    QDBusConnection bus_;
    QString path_;
    QList<QPointer<QAction>> actions_;
    uint revision_ = 1;
    bool published_ = false;
};

// Registers the menu's and the tray item's D-Bus types; once, before either is published.
void registerStatusNotifierTypes();

} // namespace corvane
