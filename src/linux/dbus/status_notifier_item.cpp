#include "linux/dbus/status_notifier_item.h"

#include "linux/dbus/dbus_menu_exporter.h"
#include "linux/dbus/status_notifier_types.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QtEndian>
#include <array>

namespace corvane {

const QString StatusNotifierItem::itemPath = QStringLiteral("/StatusNotifierItem");
const QString StatusNotifierItem::menuPath = QStringLiteral("/MenuBar");

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// Sizes panels draw at; a host picks the nearest.
constexpr std::array<int, 6> pixmapSizes { 16, 22, 24, 32, 48, 64 };

SniPixmapList pixmapsOf(const QIcon& icon)
{
    SniPixmapList pixmaps;
    for (const int size : pixmapSizes) {
        const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            continue;
        }
        SniPixmap pixmap { image.width(), image.height(), {} };
        pixmap.bytes.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        auto* out = reinterpret_cast<uchar*>(pixmap.bytes.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x, out += 4) {
                qToBigEndian(line[x], out);
            }
        }
        pixmaps.push_back(std::move(pixmap));
    }
    return pixmaps;
}

} // namespace

class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(corvane::SniPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(corvane::SniPixmapList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(corvane::SniPixmapList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(corvane::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item)
        , item_(*item)
        , pixmaps_(pixmapsOf(item->icon_))
    {
    }

    [[nodiscard]] static QString category() { return QStringLiteral("ApplicationStatus"); }
    [[nodiscard]] QString id() const { return item_.id_; }
    [[nodiscard]] QString title() const { return item_.toolTip_; }
    [[nodiscard]] static QString status() { return QStringLiteral("Active"); }
    [[nodiscard]] static int windowId() { return 0; }
    [[nodiscard]] static QString empty() { return {}; }
    [[nodiscard]] const SniPixmapList& iconPixmap() const { return pixmaps_; }
    [[nodiscard]] static SniPixmapList noPixmaps() { return {}; }
    [[nodiscard]] SniToolTip toolTip() const { return { {}, {}, item_.toolTip_, {} }; }
    // A click activates; the menu is for the other button.
    [[nodiscard]] static bool itemIsMenu() { return false; }
    [[nodiscard]] QDBusObjectPath menu() const
    {
        return QDBusObjectPath(item_.menu_ ? StatusNotifierItem::menuPath : QStringLiteral("/NO_DBUSMENU"));
    }

public Q_SLOTS:
    void Activate(int x, int y) { Q_EMIT item_.activated({ x, y }); }
    void SecondaryActivate(int x, int y) { Q_EMIT item_.secondaryActivated({ x, y }); }
    void ContextMenu(int x, int y) { Q_EMIT item_.contextMenuRequested({ x, y }); }
    void Scroll(int delta, const QString& orientation)
    {
        (void)delta;
        (void)orientation;
    }

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem& item_;
    SniPixmapList pixmaps_;
};

StatusNotifierItem::StatusNotifierItem(
    QDBusConnection bus, QString id, QIcon icon, QString toolTip, QList<QAction*> menu, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    // One item per process, named as the StatusNotifierItem protocol asks.
    , serviceName_(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()))
    , id_(std::move(id))
    , icon_(std::move(icon))
    , toolTip_(std::move(toolTip))
{
    registerStatusNotifierTypes();
    if (!menu.isEmpty()) {
        menu_ = new DBusMenuExporter(bus_, menuPath, std::move(menu), this);
    }
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (shown_) {
        bus_.unregisterObject(itemPath);
        bus_.unregisterService(serviceName_);
    }
}

bool StatusNotifierItem::show()
{
    if (shown_) {
        return true;
    }
    if (!bus_.isConnected() || !bus_.registerObject(itemPath, this, QDBusConnection::ExportAdaptors)) {
        return false;
    }
    if (menu_ && !menu_->publish()) {
        bus_.unregisterObject(itemPath);
        return false;
    }
    if (!bus_.registerService(serviceName_)) {
        bus_.unregisterObject(itemPath);
        return false;
    }
    shown_ = true;
    // A panel that restarts brings a new watcher, which knows no items.
    watcher_ = new QDBusServiceWatcher(watcherService, bus_, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
        watcherService, QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    bus_.call(call, QDBus::NoBlock);
}

} // namespace corvane

#include "status_notifier_item.moc"
