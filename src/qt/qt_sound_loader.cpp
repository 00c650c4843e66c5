#include "qt/qt_sound_loader.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QtEndian>
#include <optional>

namespace corvane {

namespace {

struct PcmSound {
    QAudioFormat format;
    QByteArray samples;
};

// The samples and format of a PCM RIFF/WAVE file; nothing for any other content. Read here,
// not through QSoundEffect: its shared sample cache can deadlock at exit while it still loads.
std::optional<PcmSound> readPcmWave(const QByteArray& file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") {
        return std::nullopt;
    }
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    std::optional<QAudioFormat> format;
    for (qsizetype at = 12; at + 8 <= file.size();) {
        const QByteArray id = file.mid(at, 4);
        const qsizetype size = qFromLittleEndian<quint32>(bytes + at + 4);
        const qsizetype body = at + 8;
        if (size > file.size() - body) {
            return std::nullopt;
        }
        if (id == "fmt " && size >= 16) {
            const auto encoding = qFromLittleEndian<quint16>(bytes + body);
            const auto channels = qFromLittleEndian<quint16>(bytes + body + 2);
            const auto rate = qFromLittleEndian<quint32>(bytes + body + 4);
            const auto bits = qFromLittleEndian<quint16>(bytes + body + 14);
            const auto sampleFormat = bits == 8 ? QAudioFormat::UInt8
                : bits == 16                    ? QAudioFormat::Int16
                : bits == 32                    ? QAudioFormat::Int32
                                                : QAudioFormat::Unknown;
            if (encoding != 1 || channels < 1 || channels > 2 || rate < 1000 || rate > 192000
                || sampleFormat == QAudioFormat::Unknown) {
                return std::nullopt;
            }
            format.emplace();
            format->setChannelCount(channels);
            format->setSampleRate(static_cast<int>(rate));
            format->setSampleFormat(sampleFormat);
        } else if (id == "data" && format) {
            const qsizetype frame = format->bytesPerFrame();
            return PcmSound { *format, file.mid(body, size - size % frame) };
        }
        at = body + size + size % 2; // chunks are padded to an even length
    }
    return std::nullopt;
}

class QtSound final : public Sound {
public:
    explicit QtSound(PcmSound sound)
        : samples_(std::move(sound.samples))
        , sink_(QMediaDevices::defaultAudioOutput(), sound.format)
    {
        buffer_.setBuffer(&samples_);
        buffer_.open(QIODevice::ReadOnly);
    }
    void stop() override { sink_.stop(); }
    void play() override
    {
        sink_.stop();
        buffer_.seek(0);
        sink_.start(&buffer_);
    }

private:
    QByteArray samples_;
    QBuffer buffer_;
    QAudioSink sink_; // last, so it stops before the buffer it reads goes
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
    QFile file(path);
    // A sound is a second at most: anything far larger is not one of ours.
    if (file.size() > 4 * 1024 * 1024 || !file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    auto sound = readPcmWave(file.readAll());
    return sound ? std::make_shared<QtSound>(std::move(*sound)) : nullptr;
}

} // namespace corvane
