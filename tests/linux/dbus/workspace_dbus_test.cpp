#include "linux/app_unit_child.h"
#include "linux/dbus/gtk_actions_quit.h"
#include "linux/dbus/kde_actions_quit.h"
#include "linux/dbus/systemd_unit_watcher.h"
#include "linux/dbus/tray_item_source.h"
#include "linux/workspace/linux_application.h"
#include "linux/workspace/linux_workspace.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSemaphore>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// Runs under dbus-run-session: the session bus is private to this test. The peers that the
// code under test talks to live on a connection of their own, served by a thread of their
// own, because the calls under test block their caller.

namespace corvane {
namespace {

constexpr int waitLimitMs = 5000;
// What a missing service may cost: the daemon answers for it at once, nothing is waited out.
constexpr qint64 quickMs = 1000;

bool waitUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(waitLimitMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Collects what Qt logs while it lives; Qt's own warnings go to stderr, in front of the user.
class QtMessageCapture final {
public:
    QtMessageCapture() { previous_ = qInstallMessageHandler(&QtMessageCapture::record); }
    ~QtMessageCapture() { qInstallMessageHandler(previous_); }
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    static QStringList take()
    {
        const QMutexLocker lock(&mutex_);
        return std::exchange(messages_, {});
    }

private:
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        const QMutexLocker lock(&mutex_);
        messages_.append(message);
    }

    QtMessageHandler previous_ = nullptr;
    static inline QMutex mutex_;
    static inline QStringList messages_;
};

// A GApplication's org.gtk.Actions. QtDBus refuses to write the empty signature that a
// parameterless action has, so the descriptions are written by gdbus (Put) and replayed as
// received.
class FakeGtkApplication final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gtk.Actions")

public:
    std::atomic<int> activations { 0 };
    std::atomic<int> describes { 0 };
    std::atomic<bool> hung { false }; // takes questions and never answers

public Q_SLOTS:
    void Describe(const QString& name)
    {
        ++describes;
        setDelayedReply(true);
        if (hung) {
            return;
        }
        if (!actions_.contains(name)) {
            connection().send(message().createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such action")));
            return;
        }
        QDBusMessage reply = message().createReply();
        reply << QVariant::fromValue(actions_.value(name));
        connection().send(reply);
    }
    void Activate(const QString& name, const QVariantList&, const QVariantMap&)
    {
        if (actions_.contains(name)) {
            ++activations;
        }
    }
    void Put(const QString& name, const QDBusVariant& description)
    {
        actions_.insert(name, description.variant().value<QDBusArgument>());
    }
    void Clear() { actions_.clear(); }

private:
    QMap<QString, QDBusArgument> actions_;
};

// A KXmlGui window action as QtDBus exports a QAction.
class FakeAction final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qtproject.Qt.QAction")
    Q_PROPERTY(bool enabled READ isEnabled)

public:
    std::atomic<bool> enabled { true };
    std::atomic<bool> holdTrigger { false }; // a prompt that is up until released
    std::atomic<int> triggers { 0 };
    QSemaphore released;

    bool isEnabled() const { return enabled; }

public Q_SLOTS:
    void trigger()
    {
        ++triggers;
        if (holdTrigger) {
            released.acquire();
        }
    }
};

// KDBusService's /MainApplication: its quit() must never be used.
class FakeCoreApplication final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.qtproject.Qt.QCoreApplication")

public:
    std::atomic<int> quits { 0 };

public Q_SLOTS:
    void quit() { ++quits; }
};

class FakeWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

public:
    QStringList items;
    QStringList registeredItems() const { return items; }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
};

class FakeSystemdManager final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.systemd1.Manager")

public:
    std::atomic<int> subscriptions { 0 };

public Q_SLOTS:
    void Subscribe() { ++subscriptions; }

Q_SIGNALS:
    void UnitNew(const QString& id, const QDBusObjectPath& unit);
    void UnitRemoved(const QString& id, const QDBusObjectPath& unit);
    void JobRemoved(uint id, const QDBusObjectPath& job, const QString& unit, const QString& result);
};

// A tray app's StatusNotifierItem, as far as its Id goes.
class FakeStatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Id READ id)

public:
    explicit FakeStatusNotifierItem(QString id)
        : id_(std::move(id))
    {
    }
    QString id() const { return id_; }

private:
    QString id_;
};

// Another process that owns a bus name: this binary started with --hold-bus-name, and with a
// tray item Id, serving a StatusNotifierItem that declares it.
class NameHolder {
public:
    explicit NameHolder(const QString& name, const QString& trayId = {})
    {
        QStringList arguments { QStringLiteral("--hold-bus-name"), name };
        if (!trayId.isEmpty()) {
            arguments.append(trayId);
        }
        process_.start(QCoreApplication::applicationFilePath(), arguments);
        ready_ = process_.waitForStarted(waitLimitMs) && process_.waitForReadyRead(waitLimitMs)
            && process_.readLine().trimmed() == "ready";
    }
    ~NameHolder()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(waitLimitMs)) {
            process_.kill();
            process_.waitForFinished(waitLimitMs);
        }
    }
    NameHolder(const NameHolder&) = delete;
    NameHolder& operator=(const NameHolder&) = delete;

    [[nodiscard]] bool ready() const { return ready_; }
    [[nodiscard]] pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

private:
    QProcess process_;
    bool ready_ = false;
};

class WorkspaceBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        peerName_ = QStringLiteral("peer-%1").arg(++peerCount_);
        peer_
            = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, peerName_));
        ASSERT_TRUE(peer_->isConnected());
        thread_.start();
    }

    void TearDown() override
    {
        for (FakeAction* action : { &window1_, &window2_ }) {
            if (action->holdTrigger) {
                action->released.release();
            }
        }
        // Back to this thread before the peer thread ends, so their destruction relays nothing.
        for (QObject* object : served_) {
            QMetaObject::invokeMethod(
                object, [object] { object->moveToThread(QCoreApplication::instance()->thread()); },
                Qt::BlockingQueuedConnection);
        }
        peer_.reset();
        QDBusConnection::disconnectFromBus(peerName_);
        thread_.quit();
        thread_.wait();
    }

    // Serves object at path on the peer connection, from the peer thread.
    void serve(QObject& object, const QString& path, QDBusConnection::RegisterOptions options)
    {
        // Registering creates the signal relay as a child: move the object only afterwards.
        ASSERT_TRUE(peer_->registerObject(path, &object, options)) << path.toStdString();
        object.moveToThread(&thread_);
        served_.push_back(&object);
    }

    // The tray watcher on the peer connection, listing these items, under its well-known name.
    void serveWatcher(QStringList items)
    {
        watcher_.items = std::move(items);
        serve(watcher_, QStringLiteral("/StatusNotifierWatcher"),
            QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSignals);
        ASSERT_TRUE(peer_->registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }

    // The app as the workspace would describe it, run by the given processes.
    static AppDescription app(std::vector<pid_t> processes)
    {
        AppDescription description;
        description.pid = processes.front();
        description.processes = std::move(processes);
        description.executable = "/usr/bin/x";
        description.desktopId = "org.kde.x";
        return description;
    }

    QString peerUniqueName() const { return peer_->baseService(); }

    static inline int peerCount_ = 0;
    QString peerName_;
    std::unique_ptr<QDBusConnection> peer_;
    QThread thread_;
    std::vector<QObject*> served_;
    // Destroyed only after the peer thread has stopped serving them.
    FakeGtkApplication gtk_;
    FakeCoreApplication mainApplication_;
    FakeAction window1_;
    FakeAction window2_;
    FakeWatcher watcher_;
    FakeSystemdManager manager_;
};

TEST_F(WorkspaceBusTest, GtkQuitIsActivatedOnlyWhenEnabledParameterlessAndTheApps)
{
    serve(gtk_, QStringLiteral("/org/example/App"), QDBusConnection::ExportAllSlots);
    NameHolder other(QStringLiteral("org.example.Other"));
    ASSERT_TRUE(other.ready());
    const char* plain = "<(true, signature '', @av [])>";
    const struct {
        const char* what;
        const char* action;
        const char* description; // (bgav) as gdbus writes it
        bool ours;
        bool delivered;
    } cases[] = {
        { "enabled, no parameter", "quit", plain, true, true },
        { "disabled", "quit", "<(false, signature '', @av [])>", true, false },
        { "takes a parameter", "quit", "<(true, signature 's', @av [])>", true, false },
        { "no quit action", "new-window", plain, true, false },
        { "bus name of another process", "quit", plain, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDBusMessage clear = QDBusMessage::createMethodCall(peerUniqueName(), QStringLiteral("/org/example/App"),
            QStringLiteral("org.gtk.Actions"), QStringLiteral("Clear"));
        ASSERT_EQ(QDBusConnection::sessionBus().call(clear).type(), QDBusMessage::ReplyMessage);
        ASSERT_EQ(QProcess::execute(QStringLiteral("gdbus"),
                      { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"), peerUniqueName(),
                          QStringLiteral("--object-path"), QStringLiteral("/org/example/App"),
                          QStringLiteral("--method"), QStringLiteral("org.gtk.Actions.Put"),
                          QString::fromLatin1(c.action), QString::fromLatin1(c.description) }),
            0);
        gtk_.activations = 0;
        AppDescription description = app({ c.ours ? ::getpid() : other.pid() });
        WindowRecord window;
        window.id = 1;
        window.gtkUniqueBusName = peerUniqueName().toStdString();
        window.gtkApplicationObjectPath = "/org/example/App";
        description.windows = { window };
        QtMessageCapture::take();
        {
            const QtMessageCapture capture;
            EXPECT_EQ(requestGtkQuit(QDBusConnection::sessionBus(), busQuitTarget(description), { waitLimitMs })
                    == BusQuitResult::delivered,
                c.delivered);
        }
        const QStringList logged = QtMessageCapture::take();
        EXPECT_TRUE(logged.isEmpty()) << logged.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(gtk_.activations, c.delivered ? 1 : 0);
    }
}

// A hung app is asked once, not once per window, and nothing after it leaves a question open;
// a deadline bounds even an app that answers, slowly, every question.
TEST_F(WorkspaceBusTest, AHungGtkAppIsAskedOnceWithinTheBudget)
{
    serve(gtk_, QStringLiteral("/org/example/App"), QDBusConnection::ExportAllSlots);
    gtk_.hung = true;
    AppDescription description = app({ ::getpid() });
    for (std::uint32_t id = 1; id <= 4; ++id) {
        WindowRecord window;
        window.id = id;
        window.gtkUniqueBusName = peerUniqueName().toStdString();
        window.gtkApplicationObjectPath = id == 4 ? "/org/example/Other" : "/org/example/App";
        description.windows.push_back(window);
    }
    const struct {
        const char* what;
        int perCallMs;
        int budgetMs;
    } cases[] = {
        { "each call's time-out", 200, 5000 },
        { "the budget", 5000, 200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gtk_.describes = 0;
        QElapsedTimer clock;
        clock.start();
        const BusBudget budget { c.perCallMs,
            std::chrono::steady_clock::now() + std::chrono::milliseconds(c.budgetMs) };
        EXPECT_EQ(requestGtkQuit(QDBusConnection::sessionBus(), busQuitTarget(description), budget),
            BusQuitResult::unresponsive);
        EXPECT_LT(clock.elapsed(), quickMs);
        EXPECT_TRUE(waitUntil([&] { return gtk_.describes >= 1; }));
        EXPECT_EQ(gtk_.describes, 1);
    }
    EXPECT_EQ(gtk_.activations, 0);
}

TEST_F(WorkspaceBusTest, KdeFileQuitIsTriggeredOnEachWindowOfTheAppsOwnConnection)
{
    const auto options = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
    serve(mainApplication_, QStringLiteral("/MainApplication"), QDBusConnection::ExportAllSlots);
    serve(window1_, QStringLiteral("/x/MainWindow_1/actions/file_quit"), options);
    serve(window2_, QStringLiteral("/x/MainWindow_2/actions/file_quit"), options);
    NameHolder other(QStringLiteral("org.example.Other"));
    ASSERT_TRUE(other.ready());
    const struct {
        const char* what;
        bool ours;
        const char* claimedName; // the KDBusService name the peer takes; empty: its unique name only
        bool enabled;
        int triggers; // of each window
    } cases[] = {
        { "found by its org.kde name", true, "org.kde.x-%1", true, 1 },
        { "found by its unique name", true, "", true, 1 },
        { "disabled", true, "org.kde.x-%1", false, 0 },
        { "a name claiming the app's pid, owned by another process", false, "org.kde.x-%1", true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const AppDescription description = app({ c.ours ? ::getpid() : other.pid() });
        const QString claimed = *c.claimedName ? QString::fromLatin1(c.claimedName).arg(description.pid) : QString();
        if (!claimed.isEmpty()) {
            ASSERT_TRUE(peer_->registerService(claimed));
        }
        for (FakeAction* action : { &window1_, &window2_ }) {
            action->enabled = c.enabled;
            action->triggers = 0;
        }
        EXPECT_EQ(requestKdeQuit(QDBusConnection::sessionBus(), busQuitTarget(description), { waitLimitMs })
                == BusQuitResult::delivered,
            c.triggers > 0);
        EXPECT_EQ(window1_.triggers, c.triggers);
        EXPECT_EQ(window2_.triggers, c.triggers);
        if (!claimed.isEmpty()) {
            peer_->unregisterService(claimed);
        }
    }
    EXPECT_EQ(mainApplication_.quits, 0);
}

TEST_F(WorkspaceBusTest, AKdePromptKeepsTheOtherWindowsWaiting)
{
    const auto options = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
    serve(window1_, QStringLiteral("/x/MainWindow_1/actions/file_quit"), options);
    serve(window2_, QStringLiteral("/x/MainWindow_2/actions/file_quit"), options);
    window1_.holdTrigger = true;
    // The unanswered trigger is the app at work on it: delivered, and nothing more is sent.
    EXPECT_EQ(requestKdeQuit(QDBusConnection::sessionBus(), busQuitTarget(app({ ::getpid() })), { 300 }),
        BusQuitResult::delivered);
    EXPECT_EQ(window1_.triggers, 1);
    EXPECT_EQ(window2_.triggers, 0);
}

TEST_F(WorkspaceBusTest, MissingServicesAnswerAtOnce)
{
    QElapsedTimer clock;
    clock.start();
    AppDescription gone = app({ 999999 });
    WindowRecord window;
    window.gtkUniqueBusName = "org.example.Nobody";
    window.gtkApplicationObjectPath = "/org/example/Nobody";
    gone.windows = { window };
    EXPECT_EQ(requestGtkQuit(QDBusConnection::sessionBus(), busQuitTarget(gone), { waitLimitMs }),
        BusQuitResult::unavailable);
    EXPECT_EQ(requestKdeQuit(QDBusConnection::sessionBus(), busQuitTarget(gone), { waitLimitMs }),
        BusQuitResult::unavailable);
    TrayItemSource tray(QDBusConnection::sessionBus(), waitLimitMs);
    tray.start();
    tray.waitForFirstRead();
    EXPECT_TRUE(tray.itemPids().empty());
    EXPECT_EQ(tray.watcherPid(), 0);
    EXPECT_LT(clock.elapsed(), quickMs);
}

TEST_F(WorkspaceBusTest, TrayItemsAreMappedToTheirOwnersAndFollowed)
{
    NameHolder holder(QStringLiteral("org.example.TrayApp"));
    ASSERT_TRUE(holder.ready());
    ASSERT_NO_FATAL_FAILURE(
        serveWatcher({ QStringLiteral("org.example.TrayApp/StatusNotifierItem"), QStringLiteral("/no/service") }));

    TrayItemSource tray(QDBusConnection::sessionBus(), waitLimitMs);
    int changes = 0;
    QObject::connect(&tray, &TrayItemSource::changed, &tray, [&changes] { ++changes; });
    tray.start();
    tray.waitForFirstRead();
    EXPECT_EQ(tray.itemPids(), (std::unordered_set<pid_t> { holder.pid() }));
    EXPECT_EQ(tray.watcherPid(), ::getpid());

    const QString ours = peerUniqueName() + QStringLiteral("/StatusNotifierItem");
    QMetaObject::invokeMethod(&watcher_, [this, ours] { emit watcher_.StatusNotifierItemRegistered(ours); });
    ASSERT_TRUE(waitUntil([&] { return tray.itemPids().contains(::getpid()); }));
    EXPECT_TRUE(tray.itemPids().contains(holder.pid()));

    QMetaObject::invokeMethod(&watcher_, [this] {
        emit watcher_.StatusNotifierItemUnregistered(QStringLiteral("org.example.TrayApp/StatusNotifierItem"));
    });
    ASSERT_TRUE(waitUntil([&] { return !tray.itemPids().contains(holder.pid()); }));
    EXPECT_EQ(tray.itemPids(), (std::unordered_set<pid_t> { ::getpid() }));

    // The tray host leaves: its items go with it.
    const int before = changes;
    peer_->unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    ASSERT_TRUE(waitUntil([&] { return tray.itemPids().empty() && tray.watcherPid() == 0; }));
    EXPECT_GT(changes, before);
}

TEST_F(WorkspaceBusTest, TheWorkspaceListsATrayItemsOwnerAsAccessory)
{
    NameHolder holder(QStringLiteral("org.example.TrayApp"));
    ASSERT_TRUE(holder.ready());
    ASSERT_NO_FATAL_FAILURE(serveWatcher({ QStringLiteral("org.example.TrayApp/StatusNotifierItem") }));

    LinuxWorkspaceOptions options;
    options.applicationDirs = { "/nonexistent" };
    options.useX11 = false;
    LinuxWorkspace workspace(options);
    // The first list already knows the tray.
    const auto app = workspace.applicationWithProcessIdentifier(holder.pid());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_FALSE(app->bundleIdentifier().has_value());
}

// A tray-only app without a desktop entry (yad --notification) is known by its item's Id.
TEST_F(WorkspaceBusTest, ATrayItemsIdNamesAnAppWithoutADesktopEntry)
{
    NameHolder holder(QStringLiteral("org.example.Notifier"), QStringLiteral("example-notifier"));
    ASSERT_TRUE(holder.ready());
    ASSERT_NO_FATAL_FAILURE(serveWatcher({ QStringLiteral("org.example.Notifier/StatusNotifierItem") }));

    TrayItemSource tray(QDBusConnection::sessionBus(), waitLimitMs);
    tray.start();
    tray.waitForFirstRead();
    EXPECT_EQ(tray.itemIds(), (std::unordered_map<pid_t, std::string> { { holder.pid(), "example-notifier" } }));

    LinuxWorkspaceOptions options;
    options.applicationDirs = { "/nonexistent" };
    options.useX11 = false;
    LinuxWorkspace workspace(options);
    const auto app = workspace.applicationWithProcessIdentifier(holder.pid());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(app->bundleIdentifier(), "example-notifier");
}

TEST_F(WorkspaceBusTest, SystemdAppUnitsAreReportedAfterSubscribing)
{
    serve(manager_, QStringLiteral("/org/freedesktop/systemd1"),
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    ASSERT_TRUE(peer_->registerService(QStringLiteral("org.freedesktop.systemd1")));
    SystemdUnitWatcher units(QDBusConnection::sessionBus());
    std::vector<std::string> seen;
    QObject::connect(&units, &SystemdUnitWatcher::applicationUnitChanged, &units,
        [&seen](const std::string& unit) { seen.push_back(unit); });
    units.start();
    ASSERT_TRUE(waitUntil([&] { return manager_.subscriptions == 1; }));
    QMetaObject::invokeMethod(&manager_, [this] {
        const QDBusObjectPath path(QStringLiteral("/org/freedesktop/systemd1/unit/x"));
        emit manager_.UnitNew(QStringLiteral("session-3.scope"), path);
        emit manager_.UnitNew(QStringLiteral("app-gnome-org.gnome.gedit-4242.scope"), path);
        emit manager_.UnitNew(QStringLiteral("run-u12.service"), path);
        emit manager_.JobRemoved(7, QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/job/7")),
            QStringLiteral("app-gnome-org.gnome.gedit-4242.scope"), QStringLiteral("done"));
        emit manager_.UnitRemoved(QStringLiteral("app-gnome-org.gnome.gedit-4242.scope"), path);
    });
    ASSERT_TRUE(waitUntil([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen, std::vector<std::string>(3, "app-gnome-org.gnome.gedit-4242.scope"));
}

TEST_F(WorkspaceBusTest, AnAppUnitFromTheManagerIsALaunchWithoutARescan)
{
    serve(manager_, QStringLiteral("/org/freedesktop/systemd1"),
        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    ASSERT_TRUE(peer_->registerService(QStringLiteral("org.freedesktop.systemd1")));
    LinuxWorkspaceOptions options;
    options.applicationDirs = { "/nonexistent" };
    options.useX11 = false;
    options.rescanInterval = std::chrono::milliseconds(0);
    options.maxListAge = std::chrono::hours(1);
    LinuxWorkspace workspace(options);
    std::vector<pid_t> launched;
    auto subscription = workspace.onApplicationLaunched(
        [&launched](const PlatformApplicationPtr& app) { launched.push_back(app->processIdentifier()); });
    ASSERT_TRUE(waitUntil([&] { return manager_.subscriptions == 1; }));

    const pid_t pid = spawnSleeper();
    const std::string unit = "app-gnome-corvane\\x2dbus-" + std::to_string(pid) + ".scope";
    const auto unitDir = moveIntoAppUnit(pid, unit);
    if (unitDir.empty()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        GTEST_SKIP() << "cgroups cannot be written here";
    }
    QMetaObject::invokeMethod(&manager_, [this, unit] {
        emit manager_.UnitNew(
            QString::fromStdString(unit), QDBusObjectPath(QStringLiteral("/org/freedesktop/systemd1/unit/x")));
    });
    const bool seen = waitUntil([&] { return std::find(launched.begin(), launched.end(), pid) != launched.end(); });
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::error_code error;
    std::filesystem::remove(unitDir, error);
    EXPECT_TRUE(seen);
}

// The other process of the tests above: owns a bus name until its stdin closes.
int holdBusName(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerService(QString::fromLocal8Bit(argv[2]))) {
        return 1;
    }
    FakeStatusNotifierItem item(argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    if (argc > 3
        && !bus.registerObject(QStringLiteral("/StatusNotifierItem"), &item, QDBusConnection::ExportAllProperties)) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}

} // namespace
} // namespace corvane

int main(int argc, char** argv)
{
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--hold-bus-name") == 0) {
        return corvane::holdBusName(argc, argv);
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "workspace_dbus_test.moc"
