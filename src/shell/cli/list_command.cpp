#include "shell/cli/list_command.h"

#include "shell/cli/command_line_model.h"
#include "shell/cli/terminal_text.h"
#include "shell/cli/terminal_width.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <algorithm>
#include <ostream>

namespace corvane::cli {

namespace {

QJsonValue optionalString(const std::optional<std::string>& text)
{
    return text ? QJsonValue(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()))) : QJsonValue();
}

QJsonValue optionalNumber(const std::optional<double>& value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

QJsonObject jsonRecord(const AppInfo& app, const NeverQuitList& neverQuit)
{
    QJsonObject object {
        { QStringLiteral("name"), optionalString(app.name) },
        { QStringLiteral("pid"), static_cast<qint64>(app.pid) },
        { QStringLiteral("bundleIdentifier"), optionalString(app.bundleIdentifier) },
        { QStringLiteral("cpu"), QString::fromStdString(cpuText(app.cpuUsage)) },
        { QStringLiteral("memory"), QString::fromStdString(memoryText(app.memoryMB)) },
        { QStringLiteral("cpuPercent"), optionalNumber(app.cpuUsage) },
        { QStringLiteral("memoryMB"), optionalNumber(app.memoryMB) },
        { QStringLiteral("selected"), app.isSelected },
        { QStringLiteral("protected"), isProtected(app, neverQuit) },
        { QStringLiteral("background"), app.isBackgroundApp },
    };
    if (app.isBackgroundApp) {
        object.insert(QStringLiteral("parentBundleIdentifier"), optionalString(app.parentBundleIdentifier));
    }
    if (app.childProcesses) {
        QJsonArray members;
        for (const auto& member : *app.childProcesses) {
            members.append(jsonRecord(member, neverQuit));
        }
        object.insert(QStringLiteral("members"), members);
    }
    return object;
}

struct TextRow {
    std::vector<std::string> cells;
};

void printTable(std::ostream& out, const std::vector<TextRow>& rows)
{
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.cells.size()));
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            widths[i] = std::max(widths[i], terminalWidth(row.cells[i]));
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.cells.size(); ++i) {
            line += row.cells[i];
            if (i + 1 < row.cells.size()) {
                line.append(widths[i] - terminalWidth(row.cells[i]) + 2, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << '\n';
    }
}

TextRow textRow(const AppInfo& app, const NeverQuitList& neverQuit, const std::string& indent)
{
    std::string flags;
    if (app.isSelected) {
        flags = "selected";
    }
    if (isProtected(app, neverQuit)) {
        flags += flags.empty() ? "protected" : ",protected";
    }
    if (app.childProcesses) {
        flags += flags.empty() ? "group" : ",group";
    }
    return TextRow { { indent + printable(app.name), std::to_string(app.pid),
        app.bundleIdentifier ? printable(*app.bundleIdentifier) : std::string("—"), cpuText(app.cpuUsage),
        memoryText(app.memoryMB), flags.empty() ? std::string("-") : flags } };
}

} // namespace

int runList(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams)
{
    const auto model = makeModel(services, services.workspace);
    model->refresh();
    // The first sample only sets the baseline of each process's CPU counters.
    model->updateResourceUsage();
    if (services.pauseBetweenSamples) {
        services.pauseBetweenSamples();
    }
    model->updateResourceUsage();

    const auto apps = model->filteredApps();
    const auto& neverQuit = model->settings()->neverQuitApps();
    // Asking for background apps shows them whether or not the popup would.
    std::vector<AppInfo> background;
    if (request.background) {
        background = model->backgroundApps();
        std::stable_sort(background.begin(), background.end(),
            [&](const AppInfo& a, const AppInfo& b) { return services.collator->compare(a.name, b.name) < 0; });
    }

    if (request.json) {
        QJsonArray appArray;
        for (const auto& app : apps) {
            appArray.append(jsonRecord(app, neverQuit));
        }
        QJsonObject document { { QStringLiteral("apps"), appArray } };
        if (request.background) {
            QJsonArray backgroundArray;
            for (const auto& app : background) {
                backgroundArray.append(jsonRecord(app, neverQuit));
            }
            document.insert(QStringLiteral("backgroundApps"), backgroundArray);
        }
        streams.out << QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString();
        return exitSuccess;
    }

    const TextRow header { { "NAME", "PID", "BUNDLE ID", "CPU", "MEMORY", "FLAGS" } };
    std::vector<TextRow> rows { header };
    for (const auto& app : apps) {
        rows.push_back(textRow(app, neverQuit, ""));
    }
    printTable(streams.out, rows);
    if (apps.empty()) {
        streams.out << "(no applications running)\n";
    }
    if (request.background) {
        std::vector<TextRow> backgroundRows { header };
        for (const auto& app : background) {
            backgroundRows.push_back(textRow(app, neverQuit, ""));
            if (app.childProcesses) {
                for (const auto& member : *app.childProcesses) {
                    backgroundRows.push_back(textRow(member, neverQuit, "  "));
                }
            }
        }
        streams.out << "\nBackground apps\n";
        printTable(streams.out, backgroundRows);
        if (background.empty()) {
            streams.out << "(no background applications running)\n";
        }
    }
    return exitSuccess;
}

} // namespace corvane::cli
