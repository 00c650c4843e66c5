#include "linux/wayland/sway_tree.h"

#include "linux/wayland/sway_ipc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvane {

namespace {

void collectViews(const QJsonObject& node, std::vector<SwayView>& views, int depth)
{
    if (depth > 64) {
        return;
    }
    const QJsonValue pid = node.value(QStringLiteral("pid"));
    const QString type = node.value(QStringLiteral("type")).toString();
    if (pid.isDouble() && (type == QStringLiteral("con") || type == QStringLiteral("floating_con"))) {
        SwayView view;
        view.pid = static_cast<pid_t>(pid.toInteger());
        view.title = node.value(QStringLiteral("name")).toString().toStdString();
        view.xwayland = node.value(QStringLiteral("shell")).toString() == QStringLiteral("xwayland");
        const QJsonValue appId = node.value(QStringLiteral("app_id"));
        if (appId.isString()) {
            view.appId = appId.toString().toStdString();
        } else {
            view.appId = node.value(QStringLiteral("window_properties"))
                             .toObject()
                             .value(QStringLiteral("class"))
                             .toString()
                             .toStdString();
        }
        if (view.pid > 0) {
            views.push_back(std::move(view));
        }
    }
    for (const auto* key : { "nodes", "floating_nodes" }) {
        for (const QJsonValue child : node.value(QLatin1String(key)).toArray()) {
            collectViews(child.toObject(), views, depth + 1);
        }
    }
}

} // namespace

std::vector<SwayView> parseSwayViews(std::string_view json)
{
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    std::vector<SwayView> views;
    if (document.isObject()) {
        collectViews(document.object(), views, 0);
    }
    return views;
}

std::vector<ToplevelOwner> matchSwayOwners(const std::vector<WindowRecord>& toplevels, std::vector<SwayView> views)
{
    std::vector<ToplevelOwner> owners(toplevels.size());
    std::vector<bool> used(views.size(), false);
    std::vector<bool> matched(toplevels.size(), false);
    for (const bool byTitle : { true, false }) {
        for (std::size_t t = 0; t < toplevels.size(); ++t) {
            if (matched[t] || toplevels[t].appId.empty()) {
                continue;
            }
            for (std::size_t v = 0; v < views.size(); ++v) {
                if (used[v] || views[v].appId != toplevels[t].appId
                    || (byTitle && views[v].title != toplevels[t].title)) {
                    continue;
                }
                used[v] = true;
                matched[t] = true;
                owners[t] = ToplevelOwner { views[v].pid, views[v].xwayland };
                break;
            }
        }
    }
    return owners;
}

std::vector<SwayView> readSwayViews(const std::string& socketPath, std::chrono::milliseconds timeout)
{
    auto ipc = SwayIpc::connect(socketPath);
    const auto reply = ipc ? ipc->request(SwayIpc::Type::getTree, {}, timeout) : std::nullopt;
    return reply ? parseSwayViews(*reply) : std::vector<SwayView> {};
}

ToplevelOwnerLookup swayOwnerLookup(std::string socketPath)
{
    return [socketPath = std::move(socketPath)](const std::vector<WindowRecord>& toplevels) {
        return matchSwayOwners(toplevels, readSwayViews(socketPath, std::chrono::milliseconds(500)));
    };
}

} // namespace corvane
