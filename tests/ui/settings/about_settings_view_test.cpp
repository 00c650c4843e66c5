#include "settings_test_support.h"
#include "ui/settings/about_settings_view.h"
#include "ui/settings/check_for_updates_view_model.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace corvane::testing {
namespace {

class AboutSettingsViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }

    std::unique_ptr<AboutSettingsView> makeView(const QString& version = QStringLiteral("2.3.4"))
    {
        auto view = std::make_unique<AboutSettingsView>(
            updater, std::make_unique<CheckForUpdatesViewModel>(updater), version);
        view->show();
        return view;
    }

    FakeUpdater updater;
};

TEST_F(AboutSettingsViewTest, TheModelStartsFalseAndTakesTheUpdatersValueAtOnce)
{
    for (const bool initial : { false, true }) {
        updater.setCanCheck(initial);
        CheckForUpdatesViewModel model(updater);
        EXPECT_EQ(model.canCheckForUpdates(), initial);
        QSignalSpy changes(&model, &CheckForUpdatesViewModel::canCheckForUpdatesChanged);
        updater.setCanCheck(!initial);
        EXPECT_EQ(model.canCheckForUpdates(), !initial);
        updater.setCanCheck(!initial);
        EXPECT_EQ(changes.count(), 1);
    }
}

TEST_F(AboutSettingsViewTest, TheModelStopsObservingWhenItGoes)
{
    {
        CheckForUpdatesViewModel model(updater);
        EXPECT_EQ(updater.canCheckObserverCount(), 1U);
    }
    EXPECT_EQ(updater.canCheckObserverCount(), 0U);
    updater.setCanCheck(true); // must reach no one
}

TEST_F(AboutSettingsViewTest, TheCheckButtonFollowsCanCheckForUpdates)
{
    const auto view = makeView();
    auto* button = child<QPushButton>(*view, QStringLiteral("checkForUpdatesButton"));
    EXPECT_EQ(button->text(), QStringLiteral("Check for Updates…"));
    EXPECT_FALSE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(updater.checkCalls, 0);

    updater.setCanCheck(true);
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(updater.checkCalls, 1);

    updater.setCanCheck(false); // a check is running
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(AboutSettingsViewTest, WithoutAFeedItSaysWhyTheButtonIsOff)
{
    EXPECT_EQ(makeView()->findChild<QLabel*>(QStringLiteral("aboutUpdatesUnavailable")), nullptr);
    updater.setUnavailableReason("Updates come with your distribution.");
    const auto view = makeView();
    EXPECT_FALSE(child<QPushButton>(*view, QStringLiteral("checkForUpdatesButton"))->isEnabled());
    EXPECT_EQ(child<QLabel>(*view, QStringLiteral("aboutUpdatesUnavailable"))->text(),
        QStringLiteral("Updates come with your distribution."));
}

TEST_F(AboutSettingsViewTest, ShowsIconNameVersionAndNotice)
{
    struct Case {
        QString version;
        QString shown;
    };
    const Case cases[] = {
        { QStringLiteral("2.3.4"), QStringLiteral("Version 2.3.4") },
        { QString(), QStringLiteral("Version 1.0.0") },
    };
    for (const auto& c : cases) {
        const auto view = makeView(c.version);
        EXPECT_EQ(child<QLabel>(*view, QStringLiteral("aboutVersion"))->text(), c.shown);
        EXPECT_EQ(child<QLabel>(*view, QStringLiteral("aboutAppName"))->text(), QStringLiteral("Corvane"));
        auto* icon = child<QLabel>(*view, QStringLiteral("aboutAppIcon"));
        EXPECT_EQ(icon->size(), QSize(96, 96));
        // Rounded corners: the corner pixel is clear, the centre is not.
        const QImage image = icon->pixmap().toImage();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0);
        EXPECT_FALSE(child<QLabel>(*view, QStringLiteral("aboutNotice"))->text().isEmpty());
    }
    EXPECT_EQ(buildVersion(), QStringLiteral(CORVANE_VERSION)); // the project's, not the fallback
    EXPECT_TRUE(child<QLabel>(*makeView(), QStringLiteral("aboutNotice"))->text().contains(QLatin1String("licence")));
}

} // namespace
} // namespace corvane::testing
