#include "linux/kwin/kwin_popup_placer.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWindow>
#include <utility>

namespace corvane {

namespace {

const QString pluginName = QStringLiteral("corvane-popup-placement");

QString jsonString(const QString& text)
{
    const QString quoted = QString::fromUtf8(QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact));
    return quoted.mid(1, quoted.size() - 2);
}

// Plasma 5 and 6 name the window list and its signals differently. The work area is read in
// the script: Qt on Wayland does not know where the panels are.
const char* const placementScript = R"JS((function () {
    var service = %1, path = %2, iface = %3, pid = %4, title = %5;
    var popup = null;
    function mine(w) {
        return w && w.pid === pid && w.caption === title;
    }
    function follow(w, serial) {
        callDBus(service, path, iface, "Frame", serial, function (next, x, y, width, height) {
            if (w !== popup) {
                return;
            }
            if (width > 0 && height > 0) {
                var area = workspace.clientArea(KWin.MaximizeArea, w);
                var left = Math.max(area.x, Math.min(x, area.x + area.width - width));
                var top = Math.max(area.y, Math.min(y, area.y + area.height - height));
                w.frameGeometry = { x: left, y: top, width: width, height: height };
            }
            follow(w, next);
        });
    }
    function added(w) {
        if (!mine(w)) {
            return;
        }
        w.keepAbove = true;
        w.skipTaskbar = true;
        w.skipPager = true;
        w.skipSwitcher = true;
        popup = w;
        follow(w, 0);
    }
    function removed(w) {
        if (w === popup) {
            popup = null;
        }
    }
    var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    for (var i = 0; i < windows.length; i++) {
        added(windows[i]);
    }
    (workspace.windowAdded || workspace.clientAdded).connect(added);
    (workspace.windowRemoved || workspace.clientRemoved).connect(removed);
})();
)JS";

} // namespace

const QString KWinPopupPlacer::objectPath = QStringLiteral("/io/github/corvane/Corvane/KWinPlacement");
const QString KWinPopupPlacer::interface = QStringLiteral("io.github.corvane.Corvane.KWinPlacement1");

KWinPopupPlacer::KWinPopupPlacer(KWinScriptLoader& loader, QDBusConnection bus, qint64 ownPid)
    : loader_(loader)
    , bus_(std::move(bus))
    , pid_(ownPid)
    , callee_(bus_, objectPath, interface,
          [this](const QDBusMessage& call, const QDBusConnection& connection) { answer(call, connection); })
{
    holdTimer_.setSingleShot(true);
    holdTimer_.setInterval(holdMs);
    QObject::connect(&holdTimer_, &QTimer::timeout, &callee_, [this] { answerHeld(); });
    // A KWin that restarted has none of our scripts: the next placement loads it again.
    QObject::connect(&callee_, &KWinCallee::kwinChanged, &callee_, [this] {
        held_.clear();
        loader_.unload(pluginName);
    });
}

KWinPopupPlacer::~KWinPopupPlacer()
{
    loader_.unload(pluginName);
}

QString KWinPopupPlacer::script(const QString& service, const QString& path, qint64 pid, const QString& title)
{
    // Names go in as JSON strings: quotes or backslashes in them stay text.
    return QString::fromLatin1(placementScript)
        .arg(jsonString(service), jsonString(path), jsonString(interface))
        .arg(pid)
        .arg(jsonString(title));
}

void KWinPopupPlacer::place(QWindow& window, const QRect& frame)
{
    if (frame != frame_) {
        frame_ = frame;
        ++serial_;
        answerHeld();
    }
    if (!callee_.registered() || loader_.isLoaded(pluginName)) {
        return;
    }
    // Our unique name: a script a crashed run left behind calls a name nobody holds.
    loader_.run(
        pluginName, script(bus_.baseService(), objectPath, pid_, window.title()), [](bool ok, const QString& error) {
            if (!ok) {
                qWarning().noquote() << "corvane: KWin did not place the popup:" << error;
            }
        });
}

void KWinPopupPlacer::answer(const QDBusMessage& call, const QDBusConnection& connection)
{
    if (call.member() != QStringLiteral("Frame")) {
        connection.send(call.createErrorReply(QDBusError::UnknownMethod, call.member()));
        return;
    }
    const QVariantList arguments = call.arguments();
    const quint32 known = arguments.size() == 1 ? arguments.front().toUInt() : 0;
    // Nothing new to say: answered when there is.
    if (known == serial_) {
        held_.push_back(call);
        if (!holdTimer_.isActive()) {
            holdTimer_.start();
        }
        return;
    }
    connection.send(call.createReply({ serial_, frame_.x(), frame_.y(), frame_.width(), frame_.height() }));
}

void KWinPopupPlacer::answerHeld()
{
    holdTimer_.stop();
    for (const QDBusMessage& call : std::exchange(held_, {})) {
        bus_.send(call.createReply({ serial_, frame_.x(), frame_.y(), frame_.width(), frame_.height() }));
    }
}

} // namespace corvane
