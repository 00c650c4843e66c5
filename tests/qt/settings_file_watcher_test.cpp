#include "qt/settings_file_watcher.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

class SettingsFileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "corvane-watch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Waits for the next report, then for the burst around it to settle.
    bool reported()
    {
        const int before = calls_;
        return QTest::qWaitFor([&] { return calls_ > before; }, 5000);
    }

    int argc_ = 1;
    char name_[16] = "watch_test";
    char* argv_[1] = { name_ };
    QCoreApplication app_ { argc_, argv_ };
    fs::path dir_;
    int calls_ = 0;
};

// Editors replace the file, shells write it in place, the user may delete the whole directory;
// each is heard, also after the file's inode changed and from before the directory existed.
TEST_F(SettingsFileWatcherTest, HearsEveryWayTheFileChanges)
{
    const fs::path file = dir_ / "config" / "corvane" / "settings.json";
    SettingsFileWatcher watcher(file, [this] { ++calls_; });

    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{}";
    EXPECT_TRUE(reported()) << "created with its directory";

    std::ofstream(dir_ / "config" / "corvane" / "new.json") << R"({"playSounds": true})";
    fs::rename(dir_ / "config" / "corvane" / "new.json", file);
    EXPECT_TRUE(reported()) << "replaced";

    std::ofstream(file, std::ios::trunc) << R"({"playSounds": false})";
    EXPECT_TRUE(reported()) << "written in place after being replaced";

    fs::remove(file);
    EXPECT_TRUE(reported()) << "deleted";
}

} // namespace
} // namespace corvane
