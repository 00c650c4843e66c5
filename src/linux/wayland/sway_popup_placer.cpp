#include "linux/wayland/sway_popup_placer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWindow>
#include <vector>

namespace corvane {

namespace {

// sway's criteria are regular expressions in quotes: anything but letters, digits and spaces
// becomes a wildcard, so no title can end the quote or the criteria.
QString titlePattern(const QString& title)
{
    QString pattern;
    for (const QChar c : title) {
        pattern += (c.isLetterOrNumber() || c == QLatin1Char(' ')) ? c : QLatin1Char('.');
    }
    return QStringLiteral("^%1$").arg(pattern);
}

} // namespace

SwayPopupPlacer::SwayPopupPlacer(SwayIpc ipc, qint64 ownPid, QObject* parent)
    : QObject(parent)
    , ipc_(std::move(ipc))
    , pid_(ownPid)
{
    retry_.setInterval(retryInterval);
    connect(&retry_, &QTimer::timeout, this, &SwayPopupPlacer::tryPlace);
}

QString SwayPopupPlacer::command(qint64 pid, const QString& title, const QRect& frame)
{
    return QStringLiteral("[pid=%1 title=\"%2\"] floating enable, move absolute position %3 %4")
        .arg(pid)
        .arg(titlePattern(title))
        .arg(frame.x())
        .arg(frame.y());
}

std::optional<QRect> SwayPopupPlacer::visibleWorkspaceArea(const QByteArray& reply, const QRect& screenGeometry)
{
    const QJsonArray workspaces = QJsonDocument::fromJson(reply).array();
    for (const QJsonValue& entry : workspaces) {
        const QJsonObject workspace = entry.toObject();
        const QJsonObject rect = workspace.value(QStringLiteral("rect")).toObject();
        const QRect area(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
            rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
        if (workspace.value(QStringLiteral("visible")).toBool() && area.isValid()
            && screenGeometry.contains(area.center())) {
            return area;
        }
    }
    return std::nullopt;
}

std::optional<bool> SwayPopupPlacer::windowFocused(const QByteArray& tree, qint64 pid, const QString& title)
{
    std::vector<QJsonObject> pending { QJsonDocument::fromJson(tree).object() };
    while (!pending.empty()) {
        const QJsonObject node = pending.back();
        pending.pop_back();
        if (node.value(QStringLiteral("pid")).toInteger() == pid
            && node.value(QStringLiteral("name")).toString() == title) {
            return node.value(QStringLiteral("focused")).toBool();
        }
        for (const auto* children : { "nodes", "floating_nodes" }) {
            for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
                pending.push_back(child.toObject());
            }
        }
    }
    return std::nullopt;
}

std::optional<bool> SwayPopupPlacer::focused(const QWindow& window)
{
    const auto reply = ipc_.request(SwayIpc::Type::getTree, {});
    if (!reply) {
        return std::nullopt;
    }
    return windowFocused(QByteArray::fromStdString(*reply), pid_, window.title());
}

std::optional<QRect> SwayPopupPlacer::workArea(const QRect& screenGeometry)
{
    const auto reply = ipc_.request(SwayIpc::Type::getWorkspaces, {});
    if (!reply) {
        return std::nullopt;
    }
    return visibleWorkspaceArea(QByteArray::fromStdString(*reply), screenGeometry);
}

void SwayPopupPlacer::place(QWindow& window, const QRect& frame)
{
    window_ = &window;
    frame_ = frame;
    clock_.start();
    tryPlace();
}

void SwayPopupPlacer::tryPlace()
{
    if (!window_ || !window_->isVisible()) {
        retry_.stop();
        return;
    }
    const auto reply = ipc_.request(SwayIpc::Type::runCommand, command(pid_, window_->title(), frame_).toStdString());
    // One result per command of the list; the first fails while no window matches.
    const QJsonArray results = QJsonDocument::fromJson(QByteArray::fromStdString(reply.value_or(""))).array();
    const bool placed = !results.isEmpty() && results.first().toObject().value(QStringLiteral("success")).toBool();
    if (placed || !reply || clock_.elapsed() >= retryLimit.count()) {
        retry_.stop();
    } else if (!retry_.isActive()) {
        retry_.start();
    }
}

} // namespace corvane
