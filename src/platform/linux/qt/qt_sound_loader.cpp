#include "platform/linux/qt/qt_sound_loader.h"

#include <QAudioDevice>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace corvane {

namespace {

class QtSound final : public Sound {
public:
    explicit QtSound(const QString& path)
    {
        // QSoundEffect reads the file itself; "qrc:" reaches the compiled-in resources.
        effect_.setSource(
            path.startsWith(QLatin1Char(':')) ? QUrl(QStringLiteral("qrc") + path) : QUrl::fromLocalFile(path));
    }
    void stop() override { effect_.stop(); }
    void play() override { effect_.play(); }

private:
    QSoundEffect effect_;
};

} // namespace

QtSoundLoader::QtSoundLoader(QString resourceDirectory, HasAudioOutput hasAudioOutput)
    : resourceDirectory_(std::move(resourceDirectory))
    , hasAudioOutput_(hasAudioOutput ? std::move(hasAudioOutput) : HasAudioOutput(&QtSoundLoader::systemHasAudioOutput))
{
}

bool QtSoundLoader::systemHasAudioOutput()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}

std::shared_ptr<Sound> QtSoundLoader::load(const std::string& name, const std::string& extension)
{
    const QString path = resourceDirectory_ + QLatin1Char('/') + QString::fromStdString(name) + QLatin1Char('.')
        + QString::fromStdString(extension);
    if (!QFileInfo(path).isFile() || !hasAudioOutput_()) {
        return nullptr;
    }
    return std::make_shared<QtSound>(path);
}

} // namespace corvane
