#pragma once

#include "fakes/fake_login_item.h"
#include "fakes/fake_updater.h"
#include "fakes/fake_workspace.h"
#include "fakes/memory_defaults_database.h"
#include "fakes/simple_collator.h"
#include "qt/translations.h"
#include "settings/app_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable failures: gtest prints QString (and so QStringList) as text, not as bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace corvane::testing {

// One QApplication for the whole test binary, with the English catalogue installed so texts
// read as a user sees them.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "settings_ui_test";
    static char* argv[] = { name, nullptr };
    // Never destroyed: at exit, Qt's input devices would outlive an application torn down with
    // the other statics.
    static auto* app = new QApplication(argc, argv);
    static const bool translated = installTranslations(*app);
    ASSERT_TRUE(translated);
}

// The real settings store over an in-memory database, and fakes of everything else a pane uses.
struct SettingsWorld {
    std::shared_ptr<MemoryDefaultsDatabase> database = std::make_shared<MemoryDefaultsDatabase>();
    AppSettings settings { database };
    FakeUpdater updater;
    FakeLoginItem loginItem;
    FakeWorkspace workspace;
    SimpleCollator collator;
};

// A widget found by object name under root; fails the test when absent.
template <typename T> T* child(const QObject& root, const QString& name)
{
    T* found = root.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
}

// Visible as the user would see it: shown itself and every ancestor up to root.
inline bool isShownWithin(const QWidget* widget, const QWidget* root)
{
    return widget && widget->isVisibleTo(root);
}

} // namespace corvane::testing
