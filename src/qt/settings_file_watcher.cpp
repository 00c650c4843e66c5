#include "qt/settings_file_watcher.h"

#include <QFile>
#include <QStringList>
#include <system_error>
#include <utility>

namespace corvane {

namespace {

QString qtPath(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

} // namespace

SettingsFileWatcher::SettingsFileWatcher(std::filesystem::path file, std::function<void()> changed, QObject* parent)
    : QObject(parent)
    , file_(std::move(file))
    , changed_(std::move(changed))
{
    // Long enough to take in an editor's write-rename-chmod, short enough to feel immediate.
    settle_.setSingleShot(true);
    settle_.setInterval(100);
    connect(&settle_, &QTimer::timeout, this, [this] {
        watch();
        if (changed_) {
            changed_();
        }
    });
    const auto poke = [this](const QString&) { settle_.start(); };
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, poke);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, poke);
    watch();
}

// A replaced file is a new inode, so the file's watch is renewed after every change.
void SettingsFileWatcher::watch()
{
    if (file_.empty()) {
        return;
    }
    const QStringList watched = watcher_.files() + watcher_.directories();
    if (!watched.isEmpty()) {
        watcher_.removePaths(watched);
    }
    std::error_code error;
    if (std::filesystem::exists(file_, error)) {
        watcher_.addPath(qtPath(file_));
    }
    for (std::filesystem::path dir = file_.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::is_directory(dir, error)) {
            watcher_.addPath(qtPath(dir));
            break;
        }
        if (dir == dir.parent_path()) {
            break;
        }
    }
}

} // namespace corvane
