#include "qt/qt_sound_loader.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace corvane {
namespace {

class QtSoundLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "qt_sound_loader_test";
        static char* argv[] = { name, nullptr };
        static QCoreApplication app(argc, argv);
    }
};

TEST_F(QtSoundLoaderTest, LoadsOnlyAPresentSoundWithAnOutput)
{
    struct Case {
        const char* name;
        bool output;
        bool loaded;
    };
    const Case cases[] {
        { "quit-sound", true, true },
        { "quit-sound", false, false },
        { "missing-sound", true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " output " << c.output);
        QtSoundLoader loader(QStringLiteral(":/sounds"), [&] { return c.output; });
        const auto sound = loader.load(c.name, "wav");
        EXPECT_EQ(sound != nullptr, c.loaded);
        if (sound) {
            sound->play(); // harmless here whether or not a device answers
            sound->stop();
        }
    }
}

// Only PCM WAVE content makes a sound; anything else named .wav gives none and no crash.
TEST_F(QtSoundLoaderTest, OnlyAPcmWaveFileMakesASound)
{
    QFile shipped(QStringLiteral(":/sounds/quit-sound.wav"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray good = shipped.readAll();
    QByteArray floating = good;
    qToLittleEndian<quint16>(3, floating.data() + 20); // IEEE float, not PCM
    QByteArray overlong = good;
    qToLittleEndian<quint32>(0x7fffffff, overlong.data() + 40); // data runs past the end
    QByteArray noData = good.left(36); // the format chunk and nothing after it
    const struct {
        const char* name;
        QByteArray content;
        bool loaded;
    } cases[] {
        { "good", good, true },
        { "text", QByteArray("not a sound\n"), false },
        { "float", floating, false },
        { "overlong", overlong, false },
        { "nodata", noData, false },
        { "empty", QByteArray(), false },
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".wav")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        QtSoundLoader loader(dir.path(), [] { return true; });
        const auto sound = loader.load(c.name, "wav");
        EXPECT_EQ(sound != nullptr, c.loaded);
        if (sound) {
            sound->play();
            sound->stop();
        }
    }
}

TEST_F(QtSoundLoaderTest, ShippedSoundIsSmallMonoPcm)
{
    QFile file(QStringLiteral(":/sounds/quit-sound.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_GT(data.size(), 44);
    EXPECT_LT(data.size(), 40 * 1024);
    EXPECT_EQ(data.left(4), QByteArray("RIFF"));
    EXPECT_EQ(data.mid(8, 8), QByteArray("WAVEfmt "));
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 20), 1); // PCM
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 22), 1); // mono
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 34), 16); // bits per sample
    const auto rate = qFromLittleEndian<quint32>(bytes + 24);
    const auto dataBytes = qFromLittleEndian<quint32>(bytes + 40);
    const double seconds = static_cast<double>(dataBytes) / (rate * 2);
    EXPECT_GT(seconds, 0.1);
    EXPECT_LT(seconds, 1.0);
}

} // namespace
} // namespace corvane
