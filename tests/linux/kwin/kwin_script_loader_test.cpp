#include "fake_kwin.h"
#include "linux/kwin/kwin_script_loader.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace corvane {
namespace {

int argc = 1;
char name[] = "kwin_script_loader_test";
char* argv[] = { name, nullptr };

struct Outcome {
    bool ok;
    QString error;
};

std::vector<std::pair<QString, QString>> byCallerName(const std::vector<std::pair<QString, QString>>& ran)
{
    std::vector<std::pair<QString, QString>> named;
    for (const auto& [kwinName, source] : ran) {
        named.emplace_back(FakeKWin::callerName(kwinName), source);
    }
    return named;
}

class KWinScriptLoaderTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { [[maybe_unused]] static auto* app = new QCoreApplication(argc, argv); }

    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
        peerName_ = QStringLiteral("kwin-%1").arg(++peerCount_);
        peer_
            = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, peerName_));
        ASSERT_TRUE(peer_->isConnected());
    }

    void TearDown() override
    {
        peer_.reset();
        QDBusConnection::disconnectFromBus(peerName_);
    }

    void serve(FakeKWin& kwin)
    {
        ASSERT_TRUE(peer_->registerVirtualObject(QStringLiteral("/"), &kwin, QDBusConnection::SubPath));
        ASSERT_TRUE(peer_->registerService(QStringLiteral("org.kde.KWin")));
    }

    static std::optional<Outcome> runAndWait(KWinScriptLoader& loader, const QString& plugin, const QString& source)
    {
        std::optional<Outcome> outcome;
        loader.run(plugin, source, [&](bool ok, const QString& error) { outcome = Outcome { ok, error }; });
        return QTest::qWaitFor([&] { return outcome.has_value(); }, 5000) ? outcome : std::nullopt;
    }

    static inline int peerCount_ = 0;
    QString peerName_;
    std::unique_ptr<QDBusConnection> peer_;
};

TEST_P(KWinScriptLoaderTest, RunsEachScriptOnceUnderItsNameAndReplacesItOnTheNextRun)
{
    FakeKWin kwin(GetParam());
    serve(kwin);
    auto bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(KWinScriptLoader::available(bus));
    KWinScriptLoader loader(bus);

    const auto first = runAndWait(loader, QStringLiteral("corvane-place"), QStringLiteral("print(1);"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->ok) << first->error.toStdString();
    // The same name again: the old copy goes, and the new one loads although KWin still holds the
    // old one's name.
    const auto second = runAndWait(loader, QStringLiteral("corvane-place"), QStringLiteral("print(2);"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->ok) << second->error.toStdString();
    const auto other = runAndWait(loader, QStringLiteral("corvane-windows"), QStringLiteral("print(3);"));
    ASSERT_TRUE(other && other->ok);

    const std::vector<std::pair<QString, QString>> expected {
        { QStringLiteral("corvane-place"), QStringLiteral("print(1);") },
        { QStringLiteral("corvane-place"), QStringLiteral("print(2);") },
        { QStringLiteral("corvane-windows"), QStringLiteral("print(3);") },
    };
    EXPECT_EQ(byCallerName(kwin.ran), expected);
    EXPECT_NE(kwin.ran[0].first, kwin.ran[1].first);
    EXPECT_EQ(kwin.loaded.size(), 2U);
    EXPECT_TRUE(loader.isLoaded(QStringLiteral("corvane-place")));

    loader.unload(QStringLiteral("corvane-place"));
    EXPECT_FALSE(loader.isLoaded(QStringLiteral("corvane-place")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return kwin.loaded.size() == 1; }, 5000));
    EXPECT_TRUE(kwin.isLoaded(QStringLiteral("corvane-windows")));
}

TEST_P(KWinScriptLoaderTest, LeavesNothingLoadedOnceGone)
{
    FakeKWin kwin(GetParam());
    serve(kwin);
    {
        KWinScriptLoader loader(QDBusConnection::sessionBus());
        ASSERT_TRUE(runAndWait(loader, QStringLiteral("a"), QStringLiteral("1;")));
        ASSERT_TRUE(runAndWait(loader, QStringLiteral("b"), QStringLiteral("2;")));
        ASSERT_EQ(kwin.loaded.size(), 2U);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return kwin.loaded.empty(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(KWinVersions, KWinScriptLoaderTest, ::testing::Values(false, true),
    [](const auto& info) { return info.param ? "ScriptsUnderScripting" : "ScriptsAtTheirId"; });

TEST(KWinScriptLoaderFailures, ARefusedLoadOrAMissingKWinIsReportedAndNothingStaysLoaded)
{
    [[maybe_unused]] static auto* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    auto bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    // No KWin on this bus.
    EXPECT_FALSE(KWinScriptLoader::available(bus));
    KWinScriptLoader loader(bus);
    std::optional<Outcome> outcome;
    loader.run(QStringLiteral("p"), QStringLiteral("1;"), [&](bool ok, const QString& error) {
        outcome = Outcome { ok, error };
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    EXPECT_FALSE(outcome->ok);
    EXPECT_FALSE(outcome->error.isEmpty());
    EXPECT_FALSE(loader.isLoaded(QStringLiteral("p")));

    auto peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("refusing"));
    FakeKWin kwin(true);
    kwin.refuseLoads = true;
    ASSERT_TRUE(peer.registerVirtualObject(QStringLiteral("/"), &kwin, QDBusConnection::SubPath));
    ASSERT_TRUE(peer.registerService(QStringLiteral("org.kde.KWin")));
    outcome.reset();
    loader.run(QStringLiteral("p"), QStringLiteral("1;"), [&](bool ok, const QString& error) {
        outcome = Outcome { ok, error };
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
    EXPECT_FALSE(outcome->ok);
    EXPECT_FALSE(loader.isLoaded(QStringLiteral("p")));
    EXPECT_TRUE(kwin.ran.empty());
    peer.unregisterService(QStringLiteral("org.kde.KWin"));
    QDBusConnection::disconnectFromBus(QStringLiteral("refusing"));
}

} // namespace
} // namespace corvane
