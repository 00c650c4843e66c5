#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <functional>

namespace corvane {

// Tells when the settings file may have changed on disk. Editors and sync tools replace the file
// rather than write it, so the directory is watched as well as the file; the directory is watched
// from its nearest existing ancestor until it exists. A burst of events is told once.
class SettingsFileWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsFileWatcher)

public:
    SettingsFileWatcher(std::filesystem::path file, std::function<void()> changed, QObject* parent = nullptr);

private:
    void watch();

    std::filesystem::path file_;
    std::function<void()> changed_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

} // namespace corvane
