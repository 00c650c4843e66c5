#pragma once

#include "../../applist/app_list_test_support.h"
#include "qt/qt_image.h"
#include "qt/translations.h"
#include "ui/popover/app_row_list.h"
#include "ui/popover/app_row_view.h"
#include "ui/popover/menu_popover_view.h"
#include "ui/popover/quit_all_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace corvane::testing {

// One QApplication for the whole test binary, with the English catalogue installed. It is
// never destroyed: at exit Qt's input devices would outlive the registry they leave.
inline QApplication& testApplication()
{
    static int argc = 1;
    static char name[] = "popover_test";
    static char* argv[] = { name, nullptr };
    static auto* app = [] {
        auto* created = new QApplication(argc, argv);
        installTranslations(*created);
        return created;
    }();
    return *app;
}

inline ImageHandle colourIcon(const QColor& colour)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(colour);
    return QtImage::make(QIcon(pixmap));
}

// A popup over the real model on the fake workspace and quitter.
class PopoverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApplication(); }

    void TearDown() override
    {
        view.reset();
        QApplication::processEvents();
    }

    void build()
    {
        model = fixture.makeModel();
        view = std::make_unique<MenuPopoverView>(fixture.settings, model, fixture.workspace);
    }
    void open()
    {
        if (!view) {
            build();
        }
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        QApplication::processEvents();
    }
    void close()
    {
        view->hide();
        QApplication::processEvents();
    }

    template <typename T = QWidget> T* find(const QString& name) const { return view->findChild<T*>(name); }
    QuitAllButton* quitAll() const { return find<QuitAllButton>(QStringLiteral("quitAllButton")); }
    AppRowView* row(pid_t pid) const { return find<AppRowView>(QStringLiteral("row-%1").arg(pid)); }
    QToolButton* quitButton(pid_t pid) const { return find<QToolButton>(QStringLiteral("row-%1-quit").arg(pid)); }
    QCheckBox* checkBox(pid_t pid) const { return find<QCheckBox>(QStringLiteral("row-%1-checkbox").arg(pid)); }
    QLineEdit* searchField() const { return find<QLineEdit>(QStringLiteral("searchField")); }
    QString summary() const { return find<QLabel>(QStringLiteral("summaryLabel"))->text(); }
    AppRowList* rowList() const { return find<AppRowList>(QStringLiteral("appRowList")); }
    // Rows as laid out, top to bottom: the pids of the built, visible foreground rows.
    std::vector<pid_t> shownPids() const
    {
        std::vector<pid_t> pids;
        for (const auto& record : rowList()->records()) {
            pids.push_back(record.pid);
        }
        return pids;
    }
    void pressAlt() { QTest::keyPress(view.get(), Qt::Key_Alt, Qt::AltModifier); }
    void releaseAlt() { QTest::keyRelease(view.get(), Qt::Key_Alt); }
    void typeSearch(const QString& text)
    {
        searchField()->setFocus();
        QTest::keyClicks(searchField(), text);
        QApplication::processEvents();
    }

    ModelFixture fixture;
    std::shared_ptr<AppListViewModel> model;
    std::unique_ptr<MenuPopoverView> view;
};

} // namespace corvane::testing
