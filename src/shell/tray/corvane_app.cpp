#include "shell/tray/corvane_app.h"

#include "linux/autostart/xdg_autostart.h"
#include "linux/dbus/single_instance.h"
#include "linux/dbus/tray_host_waiter.h"
#include "ports/workspace.h"
#include "qt/translations.h"
#include "shell/cli/command_line.h"
#include "shell/desktop_services.h"
#include "shell/tray/app_delegate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <array>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace corvane {

namespace {

constexpr std::chrono::seconds trayHostTimeout { 10 };
constexpr std::chrono::milliseconds trayHostPoll { 200 };

QString applicationId()
{
    return QString::fromLatin1(corvaneBundleIdentifier);
}

std::optional<InstanceRequest> forwardedRequest(const CommandLineRequest& request)
{
    switch (request.command) {
    case CommandLineRequest::Command::toggle: return InstanceRequest::toggle;
    case CommandLineRequest::Command::quitSelected: return InstanceRequest::quitSelected;
    case CommandLineRequest::Command::forceQuitSelected: return InstanceRequest::forceQuitSelected;
    case CommandLineRequest::Command::tray:
        // At login a running instance is left as it is; by hand, `corvane` opens its popup.
        return request.autostart ? std::nullopt : std::optional(InstanceRequest::showPopup);
    default: return std::nullopt;
    }
}

// Asks the running instance; prints what went wrong. The exit status.
int forward(const QDBusConnection& bus, InstanceRequest request, bool quietWhenAbsent)
{
    const ForwardOutcome outcome = forwardToRunningInstance(bus, applicationId(), request);
    switch (outcome.result) {
    case ForwardResult::delivered: return exitSuccess;
    case ForwardResult::notRunning:
        if (!quietWhenAbsent) {
            std::cerr << "corvane: the tray program is not running (start it with `corvane`)\n";
        }
        return exitSomeFailed;
    case ForwardResult::failed: std::cerr << "corvane: the tray program did not answer: " << outcome.error << '\n';
    }
    return exitSomeFailed;
}

bool displayConfigured()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

void sayNoDesktop(const char* why)
{
    std::cerr << "corvane: the tray program needs a desktop (" << why
              << "); `corvane list` shows the running apps from here\n";
}

int runTray(const CommandLineRequest& request, QApplication& app)
{
    QApplication::setQuitOnLastWindowClosed(false);
    installTranslations(app);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/AppIcon.svg")));

    QDBusConnection bus = QDBusConnection::sessionBus();
    SingleInstance instance(bus, applicationId());
    switch (instance.claim()) {
    case SingleInstance::Claim::owned: break;
    case SingleInstance::Claim::taken: {
        const auto forwarded = forwardedRequest(request);
        return forwarded ? forward(bus, *forwarded, false) : exitSuccess;
    }
    case SingleInstance::Claim::noBus:
        std::cerr << "corvane: no session bus: a second `corvane` and the --toggle flags cannot reach this one\n";
        break;
    }

    const auto desktopPointer = DesktopServices::create(DesktopOptions::tray(bus));
    DesktopServices& desktop = *desktopPointer;
    if (const auto notice = settingsNotice(*desktop.defaults)) {
        std::cerr << "corvane: " << *notice << '\n';
    }
    AppDelegateServices services = makeAppDelegateServices(desktop);
    AppDelegate delegate(std::move(services));
    // A moved build or a new AppImage: the login entry starts this program again.
    refreshAutostartEntryAtStart(delegate.settings()->openAtLogin(), *desktop.loginItem, std::cerr);

    // Requests that come in while the tray is awaited are answered once the popup exists.
    std::vector<InstanceRequest> pending;
    bool launched = false;
    QObject::connect(&instance, &SingleInstance::requested, &delegate, [&](InstanceRequest forwarded) {
        if (launched) {
            delegate.handleInstanceRequest(forwarded);
        } else {
            pending.push_back(forwarded);
        }
    });

    TrayHostWaiter waiter(&TrayHostWaiter::probeDesktop, trayHostTimeout, trayHostPoll);
    QObject::connect(&waiter, &TrayHostWaiter::finished, &delegate, [&](TrayHost host) {
        delegate.applicationDidFinishLaunching();
        launched = true;
        if (host == TrayHost::none) {
            std::cerr << "corvane: no system tray found; run `corvane` again to open the app list\n";
            NotificationRequest note;
            note.identifier = "noTray";
            note.title = "Corvane";
            note.bodyKey = QT_TRANSLATE_NOOP("corvane",
                "No system tray was found. Run “corvane” again, or press your shortcut, to open the list of apps.");
            desktop.notifications->add(note);
        }
        for (const InstanceRequest forwarded : std::exchange(pending, {})) {
            delegate.handleInstanceRequest(forwarded);
        }
    });
    waiter.start();
    return QApplication::exec();
}

} // namespace

int CorvaneApp::run(const CommandLineRequest& request, const char* programName)
{
    // Qt sees the program name only; the storage outlives the application, as Qt requires.
    std::string qtProgramName = programName != nullptr ? programName : "corvane";
    int qtArgc = 1;
    std::array<char*, 2> qtArgv { qtProgramName.data(), nullptr };

    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const bool platformChosen = chosen && *chosen;
    const auto forwarded = forwardedRequest(request);
    if (request.command != CommandLineRequest::Command::tray || (!platformChosen && !displayConfigured())) {
        // Handing a request over needs the bus only, not a display.
        QCoreApplication app(qtArgc, qtArgv.data());
        if (request.command != CommandLineRequest::Command::tray) {
            return forward(QDBusConnection::sessionBus(), *forwarded, false);
        }
        if (forwarded && forward(QDBusConnection::sessionBus(), *forwarded, true) == exitSuccess) {
            return exitSuccess;
        }
        sayNoDesktop("neither DISPLAY nor WAYLAND_DISPLAY is set");
        return exitSomeFailed;
    }
    if (!platformChosen) {
        // Offscreen last, so that an unreachable display is reported rather than aborting.
        setenv("QT_QPA_PLATFORM", std::getenv("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen" : "xcb;offscreen", 1);
    }
    QApplication app(qtArgc, qtArgv.data());
    QApplication::setApplicationName(QStringLiteral("corvane"));
    // What dialogs without a title of their own are called.
    QApplication::setApplicationDisplayName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(QStringLiteral(CORVANE_VERSION));
    QApplication::setDesktopFileName(applicationId());
    if (!platformChosen && QGuiApplication::platformName() == QLatin1String("offscreen")) {
        if (forwarded && forward(QDBusConnection::sessionBus(), *forwarded, true) == exitSuccess) {
            return exitSuccess;
        }
        sayNoDesktop("the display cannot be reached");
        return exitSomeFailed;
    }
    return runTray(request, app);
}

} // namespace corvane
