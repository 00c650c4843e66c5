#pragma once

#include "ports/sound.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>

namespace corvane {

// PCM WAVE sounds from the program's Qt resources (":/sounds/<name>.<extension>"), played
// through QAudioSink. Gives no sound when the file is missing or not PCM WAVE, or no audio
// output exists: a sink without a device neither fails nor finishes.
class QtSoundLoader final : public SoundLoader {
public:
    using HasAudioOutput = std::function<bool()>;

    // The defaults look in ":/sounds" and ask QMediaDevices for outputs; a QCoreApplication
    // must exist while sounds are loaded and played.
    explicit QtSoundLoader(QString resourceDirectory = QStringLiteral(":/sounds"), HasAudioOutput hasAudioOutput = {});

    [[nodiscard]] std::shared_ptr<Sound> load(const std::string& name, const std::string& extension) override;

    static bool systemHasAudioOutput();

private:
    QString resourceDirectory_;
    HasAudioOutput hasAudioOutput_;
};

} // namespace corvane
