#include "linux/dbus/dbus_menu_exporter.h"

#include "linux/dbus/status_notifier_types.h"

#include <QAction>
#include <QDBusAbstractAdaptor>
#include <QDBusMetaType>
#include <QTimer>

namespace corvane {

namespace {

// QtDBus looks the types of the slots' and signals' arguments up by their names as written:
// those name the registered types in full.
class DBusMenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit DBusMenuAdaptor(DBusMenuExporter* menu)
        : QDBusAbstractAdaptor(menu)
        , menu_(*menu)
    {
        connect(
            menu, &DBusMenuExporter::layoutChanged, this, [this](uint revision) { Q_EMIT LayoutUpdated(revision, 0); });
    }

    [[nodiscard]] static uint version() { return 3; }
    [[nodiscard]] static QString textDirection() { return QStringLiteral("ltr"); }
    [[nodiscard]] static QString status() { return QStringLiteral("normal"); }
    [[nodiscard]] static QStringList iconThemePath() { return {}; }

public Q_SLOTS:
    uint GetLayout(
        int parentId, int recursionDepth, const QStringList& propertyNames, corvane::DBusMenuLayoutItem& layout)
    {
        layout = {};
        if (parentId < 0 || parentId > menu_.itemCount()) {
            return menu_.revision();
        }
        layout.id = parentId;
        layout.properties = menu_.properties(parentId, propertyNames);
        if (parentId == 0 && recursionDepth != 0) {
            for (int id = 1; id <= menu_.itemCount(); ++id) {
                layout.children.push_back({ id, menu_.properties(id, propertyNames), {} });
            }
        }
        return menu_.revision();
    }

    QList<corvane::DBusMenuItem> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
    {
        DBusMenuItemList items;
        for (const int id : ids) {
            if (id >= 0 && id <= menu_.itemCount()) {
                items.push_back({ id, menu_.properties(id, propertyNames) });
            }
        }
        return items;
    }

    QDBusVariant GetProperty(int id, const QString& name)
    {
        return QDBusVariant(menu_.properties(id, { name }).value(name));
    }

    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp)
    {
        (void)data;
        (void)timestamp;
        menu_.handleEvent(id, eventId);
    }

    QList<int> EventGroup(const QList<corvane::DBusMenuEvent>& events)
    {
        QList<int> unknown;
        for (const DBusMenuEvent& event : events) {
            if (!menu_.handleEvent(event.id, event.eventId)) {
                unknown.push_back(event.id);
            }
        }
        return unknown;
    }

    bool AboutToShow(int id)
    {
        (void)id;
        return false; // the layout is always current
    }

    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        (void)ids;
        idErrors = {};
        return {};
    }

Q_SIGNALS:
    void ItemsPropertiesUpdated(
        const QList<corvane::DBusMenuItem>& updated, const QList<corvane::DBusMenuItemKeys>& removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusMenuExporter& menu_;
};

// dbusmenu marks the mnemonic with "_", so a literal one is doubled; Qt's "&" becomes "_".
QString menuLabel(const QString& text)
{
    QString label;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('_')) {
            label += QStringLiteral("__");
        } else if (c == QLatin1Char('&') && i + 1 < text.size()) {
            label += text.at(i + 1) == QLatin1Char('&') ? QStringLiteral("&") : QStringLiteral("_");
            i += text.at(i + 1) == QLatin1Char('&') ? 1 : 0;
        } else {
            label += c;
        }
    }
    return label;
}

} // namespace

void registerStatusNotifierTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    (void)registered;
}

DBusMenuExporter::DBusMenuExporter(QDBusConnection bus, QString path, QList<QAction*> actions, QObject* parent)
    : QObject(parent)
    , bus_(std::move(bus))
    , path_(std::move(path))
{
    registerStatusNotifierTypes();
    for (QAction* action : actions) {
        actions_.push_back(action);
        // A label or an enabled state changed: the host fetches the layout again.
        connect(action, &QAction::changed, this, [this] { Q_EMIT layoutChanged(++revision_); });
    }
    new DBusMenuAdaptor(this);
}

DBusMenuExporter::~DBusMenuExporter()
{
    if (published_) {
        bus_.unregisterObject(path_);
    }
}

bool DBusMenuExporter::publish()
{
    published_ = published_ || bus_.registerObject(path_, this, QDBusConnection::ExportAdaptors);
    return published_;
}

QVariantMap DBusMenuExporter::properties(int id, const QStringList& names) const
{
    QVariantMap all;
    if (id == 0) {
        all.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (id > 0 && id <= itemCount()) {
        const QAction* action = actions_.at(id - 1);
        if (!action) {
            all.insert(QStringLiteral("visible"), false);
        } else if (action->isSeparator()) {
            all.insert(QStringLiteral("type"), QStringLiteral("separator"));
            all.insert(QStringLiteral("visible"), action->isVisible());
        } else {
            all.insert(QStringLiteral("label"), menuLabel(action->text()));
            all.insert(QStringLiteral("enabled"), action->isEnabled());
            all.insert(QStringLiteral("visible"), action->isVisible());
        }
    }
    if (names.isEmpty()) {
        return all;
    }
    QVariantMap chosen;
    for (const QString& name : names) {
        if (all.contains(name)) {
            chosen.insert(name, all.value(name));
        }
    }
    return chosen;
}

bool DBusMenuExporter::handleEvent(int id, const QString& eventId)
{
    if (id < 0 || id > itemCount()) {
        return false;
    }
    if (id > 0 && eventId == QLatin1String("clicked")) {
        // After the reply: the action may open a window or quit.
        QPointer<QAction> action = actions_.at(id - 1);
        QTimer::singleShot(0, this, [action] {
            if (action && action->isEnabled() && !action->isSeparator()) {
                action->trigger();
            }
        });
    }
    return true;
}

} // namespace corvane

#include "dbus_menu_exporter.moc"
