#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QAction;
class QDBusServiceWatcher;

namespace corvane {

class DBusMenuExporter;

// Our own tray item for StatusNotifierItem hosts (Plasma, GNOME's AppIndicator extension,
// waybar, the XFCE and LXQt panels): Qt's tray icon drops the position a host sends with
// Activate, and on Wayland that position is the only place the popup can be told to open at.
// The menu goes out over com.canonical.dbusmenu.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusNotifierItem)

public:
    // menu: the actions the host's menu shows, in order (separators included); they outlive
    // the item.
    StatusNotifierItem(
        QDBusConnection bus, QString id, QIcon icon, QString toolTip, QList<QAction*> menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Registers the item with the session's StatusNotifierWatcher, now and whenever a watcher
    // comes back; false when the item could not be put on the bus.
    bool show();
    [[nodiscard]] const QString& serviceName() const { return serviceName_; }

    static const QString itemPath;
    static const QString menuPath;

Q_SIGNALS:
    // The primary click, at the position the host gave (global, the host's coordinates; hosts
    // that know none send 0, 0).
    void activated(QPoint position);
    // The middle click.
    void secondaryActivated(QPoint position);
    // A host that draws no menu of its own asks for ours.
    void contextMenuRequested(QPoint position);

private:
    friend class StatusNotifierItemAdaptor;
    void registerWithWatcher();

    QDBusConnection bus_;
    QString serviceName_;
    QString id_;
    QIcon icon_;
    QString toolTip_;
    DBusMenuExporter* menu_ = nullptr;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool shown_ = false;
};

} // namespace corvane
