#include "qt/json_file_defaults_database.h"
#include "settings/app_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <memory>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;
using LoadResult = JsonFileDefaultsDatabase::LoadResult;

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::set<std::string> entries(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Makes writes to regular files fail beyond a few bytes, which even root cannot bypass.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_ {};
    void (*previousHandler_)(int) = nullptr;
};

class JsonFileDefaultsDatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "corvane-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "settings.json";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        if (fs::exists(file_) && fs::is_directory(file_)) {
            fs::permissions(file_, fs::perms::owner_all, ignored);
        }
        fs::remove_all(dir_, ignored);
    }

    std::unique_ptr<JsonFileDefaultsDatabase> open() const { return std::make_unique<JsonFileDefaultsDatabase>(file_); }

    fs::path dir_;
    fs::path file_;
};

TEST_F(JsonFileDefaultsDatabaseTest, ValuesWrittenByOneStoreAreReadByTheNext)
{
    const std::int64_t big = (std::int64_t { 1 } << 53) + 1; // not representable as a double
    {
        auto db = open();
        EXPECT_EQ(db->loadResult(), LoadResult::missing);
        EXPECT_TRUE(db->setBool("flag", true));
        EXPECT_TRUE(db->setInteger("max", std::numeric_limits<std::int64_t>::max()));
        EXPECT_TRUE(db->setInteger("min", std::numeric_limits<std::int64_t>::min()));
        EXPECT_TRUE(db->setInteger("big", big));
        EXPECT_TRUE(db->setString("text", "Grüße \"quoted\" \\ 日本"));
        EXPECT_TRUE(db->setStringArray("list", { "com.b", "com.a", "" }));
        EXPECT_TRUE(db->setStringArray("empty", {}));
    }
    const auto db = open();
    EXPECT_EQ(db->loadResult(), LoadResult::loaded);
    EXPECT_TRUE(db->boolForKey("flag"));
    EXPECT_EQ(db->integerForKey("max"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(db->integerForKey("min"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(db->integerForKey("big"), big);
    EXPECT_EQ(db->stringForKey("text"), "Grüße \"quoted\" \\ 日本");
    EXPECT_EQ(db->stringArrayForKey("list"), (Strings { "com.b", "com.a", "" }));
    EXPECT_EQ(db->stringArrayForKey("empty"), Strings {});
    EXPECT_TRUE(db->hasWrittenValue("empty"));
    EXPECT_FALSE(db->hasWrittenValue("never"));
}

TEST_F(JsonFileDefaultsDatabaseTest, SettingsPersistAcrossRunsAndConstructionWritesNothing)
{
    {
        AppSettings settings(std::make_shared<JsonFileDefaultsDatabase>(file_));
        EXPECT_FALSE(fs::exists(file_));
        settings.setSortOrder(SortOrder::memoryUsage);
        settings.addToNeverQuitList("org.example.Player");
        settings.setAutoQuitMinutes(240);
    }
    const std::string before = readBytes(file_);
    const AppSettings next(std::make_shared<JsonFileDefaultsDatabase>(file_));
    EXPECT_EQ(next.sortOrder(), SortOrder::memoryUsage);
    EXPECT_EQ(next.neverQuitApps(), std::unordered_set<std::string> { "org.example.Player" });
    EXPECT_EQ(next.autoQuitMinutes(), 240);
    EXPECT_EQ(readBytes(file_), before);
}

struct BadFile {
    const char* name;
    std::string bytes;
};

void PrintTo(const BadFile& c, std::ostream* os)
{
    *os << c.name;
}

class CorruptFileTest : public JsonFileDefaultsDatabaseTest, public testing::WithParamInterface<BadFile> { };

TEST_P(CorruptFileTest, IsCopiedAsideUntouchedAndDefaultsAreUsed)
{
    const std::string& original = GetParam().bytes;
    writeBytes(file_, original);

    auto db = std::make_shared<JsonFileDefaultsDatabase>(file_);
    const AppSettings settings(db);

    EXPECT_EQ(db->loadResult(), LoadResult::corrupt);
    EXPECT_FALSE(db->isReadOnly());
    EXPECT_EQ(settings.sortOrder(), SortOrder::alphabetical);
    EXPECT_TRUE(settings.neverQuitMusicApps());
    EXPECT_TRUE(settings.neverQuitApps().empty());
    EXPECT_EQ(entries(dir_), (std::set<std::string> { "settings.json", db->corruptCopyPath().filename().string() }));
    EXPECT_TRUE(std::regex_match(
        db->corruptCopyPath().filename().string(), std::regex(R"(settings\.json\.corrupt-\d{8}T\d{6}Z)")));
    EXPECT_TRUE(readBytes(db->corruptCopyPath()) == original);
    EXPECT_TRUE(readBytes(file_) == original);

    EXPECT_TRUE(db->setBool("playSounds", true));
    EXPECT_TRUE(JsonFileDefaultsDatabase(file_).boolForKey("playSounds"));
    EXPECT_TRUE(readBytes(db->corruptCopyPath()) == original);
}

std::string binaryBytes()
{
    std::string bytes;
    for (int i = 0; i < 512; ++i) {
        bytes.push_back(static_cast<char>((i * 167 + 13) % 256));
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(JsonFileDefaultsDatabase, CorruptFileTest,
    testing::Values(BadFile { "empty", "" },
        BadFile { "truncated", R"({"sortOrder": "cpuUsage", "neverQuitApps": ["com.a)" },
        BadFile { "binary", binaryBytes() }, BadFile { "nulInside", std::string("{\"a\":1}\0", 8) },
        BadFile { "invalidUtf8", "{\"sortOrder\": \"cpu\xff\xfeUsage\"}" },
        BadFile { "overlongUtf8", "{\"neverQuitApps\": [\"\xc0\xaf\"]}" },
        BadFile { "topLevelArray", R"(["sortOrder"])" }, BadFile { "topLevelString", R"("cpuUsage")" },
        BadFile { "trailingGarbage", R"({"playSounds": true} {})" }),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

struct RepeatedCorruption {
    const char* name;
    std::string first;
    std::string later;
    std::size_t copies;
};

void PrintTo(const RepeatedCorruption& c, std::ostream* os)
{
    *os << c.name;
}

class RepeatedCorruptionTest : public JsonFileDefaultsDatabaseTest,
                               public testing::WithParamInterface<RepeatedCorruption> { };

TEST_P(RepeatedCorruptionTest, TheSameBytesAreCopiedAsideOnce)
{
    writeBytes(file_, GetParam().first);
    const JsonFileDefaultsDatabase first(file_);
    ASSERT_FALSE(first.corruptCopyPath().empty());
    writeBytes(file_, GetParam().later);
    for (int run = 0; run < 3; ++run) {
        const JsonFileDefaultsDatabase next(file_);
        EXPECT_EQ(next.loadResult(), LoadResult::corrupt);
        EXPECT_FALSE(next.isReadOnly());
        ASSERT_FALSE(next.corruptCopyPath().empty());
        EXPECT_TRUE(readBytes(next.corruptCopyPath()) == GetParam().later);
    }
    EXPECT_EQ(entries(dir_).size(), GetParam().copies + 1);
    EXPECT_TRUE(readBytes(first.corruptCopyPath()) == GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(JsonFileDefaultsDatabase, RepeatedCorruptionTest,
    testing::Values(RepeatedCorruption { "same", "{", "{", 1 },
        RepeatedCorruption { "sameLengthOtherBytes", "{a", "{b", 2 },
        RepeatedCorruption { "prefixOfTheCopy", "{{", "{", 2 }),
    [](const testing::TestParamInfo<RepeatedCorruption>& info) { return std::string(info.param.name); });

TEST_F(JsonFileDefaultsDatabaseTest, WithoutACopyACorruptFileIsNeverOverwritten)
{
    const std::string original = R"({"sortOrder": "memoryUsage", "neverQuitApps": ["com.a")";
    writeBytes(file_, original);
    std::unique_ptr<JsonFileDefaultsDatabase> db;
    {
        const FileSizeLimit limit(8);
        db = open();
    }
    EXPECT_EQ(db->loadResult(), LoadResult::corruptLeftInPlace);
    EXPECT_TRUE(db->isReadOnly());
    EXPECT_EQ(entries(dir_), std::set<std::string> { "settings.json" });
    EXPECT_FALSE(db->setString("sortOrder", "cpuUsage"));
    EXPECT_EQ(readBytes(file_), original);
}

struct OversizedFile {
    const char* name;
    std::string start; // what the file begins with
    off_t size;
};

void PrintTo(const OversizedFile& c, std::ostream* os)
{
    *os << c.name;
}

void writeOversized(const fs::path& path, const OversizedFile& file)
{
    writeBytes(path, file.start);
    ASSERT_EQ(::truncate(path.c_str(), file.size), 0); // the rest is a hole: no blocks, read as zeros
}

struct stat statOf(const fs::path& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

class OversizedFileTest : public JsonFileDefaultsDatabaseTest, public testing::WithParamInterface<OversizedFile> { };

// Size says nothing about validity: the file stays where it is, untouched, and the store will not
// write over it until it is small enough again.
TEST_P(OversizedFileTest, IsLeftInPlaceAndMakesTheStoreReadOnly)
{
    writeOversized(file_, GetParam());
    const struct stat original = statOf(file_);

    auto db = std::make_shared<JsonFileDefaultsDatabase>(file_);
    AppSettings settings(db);

    EXPECT_EQ(db->loadResult(), LoadResult::tooLarge);
    EXPECT_TRUE(db->isReadOnly());
    EXPECT_EQ(db->fileSize(), GetParam().size);
    EXPECT_EQ(settings.sortOrder(), SortOrder::alphabetical);
    EXPECT_TRUE(db->corruptCopyPath().empty());
    EXPECT_FALSE(db->setBool("playSounds", true));
    EXPECT_NE(db->lastWriteFailure().find("the settings file is too large ("), std::string::npos);
    EXPECT_NE(db->lastWriteFailure().find("; the limit is 16.0 MiB)"), std::string::npos) << db->lastWriteFailure();
    EXPECT_EQ(entries(dir_), std::set<std::string> { "settings.json" });
    const struct stat after = statOf(file_);
    EXPECT_EQ(after.st_ino, original.st_ino);
    EXPECT_EQ(after.st_size, original.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, original.st_mtim.tv_nsec);

    // Once the user trims it, the store follows the file again and may write.
    writeBytes(file_, R"({"sortOrder": "cpuUsage"})");
    settings.reloadFromStore();
    EXPECT_EQ(db->loadResult(), LoadResult::loaded);
    EXPECT_EQ(settings.sortOrder(), SortOrder::cpuUsage);
    EXPECT_TRUE(db->setBool("playSounds", true));
}

INSTANTIATE_TEST_SUITE_P(JsonFileDefaultsDatabase, OversizedFileTest,
    testing::Values(OversizedFile { "validDocumentJustOver", R"({"sortOrder": "cpuUsage"})",
                        JsonFileDefaultsDatabase::maximumFileSize + 1 },
        OversizedFile { "sparse400MB", "{", off_t { 400 } * 1024 * 1024 }),
    [](const testing::TestParamInfo<OversizedFile>& info) { return std::string(info.param.name); });

TEST_F(JsonFileDefaultsDatabaseTest, AValidFileOverOneMebibyteIsLoaded)
{
    QJsonArray ids;
    for (int i = 0; i < 100'000; ++i) {
        ids.append(QStringLiteral("org.example.Application%1").arg(i));
    }
    const QByteArray bytes
        = JsonFileDefaultsDatabase::serialize(QJsonObject { { QStringLiteral("neverQuitApps"), ids } });
    ASSERT_GT(bytes.size(), 1024 * 1024);
    writeBytes(file_, bytes.toStdString());

    const JsonFileDefaultsDatabase db(file_, JsonFileDefaultsDatabase::Access::readOnly);
    EXPECT_EQ(db.loadResult(), LoadResult::loaded);
    EXPECT_EQ(db.stringArrayForKey("neverQuitApps").value_or(Strings {}).size(), 100'000U);
}

// What `corvane list` opens: whatever state the file is in, nothing is created, copied, moved or
// written.
TEST_F(JsonFileDefaultsDatabaseTest, AReadOnlyStoreNeverTouchesTheDisk)
{
    struct Case {
        const char* what;
        std::string bytes;
        off_t size; // 0: as written
        LoadResult result;
    };
    const Case cases[] = {
        { "valid", R"({"playSounds": true})", 0, LoadResult::loaded },
        { "corrupt", R"({"playSounds": tr)", 0, LoadResult::corruptLeftInPlace },
        { "too large", "{", off_t { 40 } * 1024 * 1024, LoadResult::tooLarge },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file_, c.bytes);
        if (c.size > 0) {
            ASSERT_EQ(::truncate(file_.c_str(), c.size), 0);
        }
        const struct stat before = statOf(file_);
        JsonFileDefaultsDatabase db(file_, JsonFileDefaultsDatabase::Access::readOnly);
        EXPECT_EQ(db.loadResult(), c.result);
        EXPECT_TRUE(db.isReadOnly());
        EXPECT_FALSE(db.setBool("playSounds", false));
        EXPECT_EQ(entries(dir_), std::set<std::string> { "settings.json" });
        const struct stat after = statOf(file_);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
    fs::remove(file_);
    JsonFileDefaultsDatabase missing(file_, JsonFileDefaultsDatabase::Access::readOnly);
    EXPECT_FALSE(missing.setBool("playSounds", true));
    EXPECT_TRUE(entries(dir_).empty());
}

// Runs check() as someone who may not write to the file's directory: root is made nobody in a
// child process, as no permission stops root. check() returns 0 when all went as it should.
template <typename Check> int withoutWriteAccess(const fs::path& dir, Check check)
{
    fs::permissions(
        dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    if (!runningAsRoot()) {
        return check();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
            || ::setresuid(nobody, nobody, nobody) != 0) {
            ::_exit(100);
        }
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

struct UnmovableCase {
    const char* name;
    std::string start;
    off_t size; // 0: the file is just start
    LoadResult result;
};

class CorruptFileInLockedDirectoryTest : public JsonFileDefaultsDatabaseTest,
                                         public testing::WithParamInterface<UnmovableCase> { };

TEST_P(CorruptFileInLockedDirectoryTest, IsLeftUntouchedAndNeverOverwritten)
{
    if (GetParam().size == 0) {
        writeBytes(file_, GetParam().start);
    } else {
        writeOversized(file_, { GetParam().name, GetParam().start, GetParam().size });
    }
    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const struct stat original = statOf(file_);

    const int failed = withoutWriteAccess(dir_, [&] {
        const JsonFileDefaultsDatabase db(file_);
        if (db.loadResult() != GetParam().result) {
            return 1;
        }
        if (!db.isReadOnly() || !db.corruptCopyPath().empty()) {
            return 2;
        }
        JsonFileDefaultsDatabase writer(file_);
        return writer.setBool("playSounds", true) ? 3 : 0;
    });

    EXPECT_EQ(failed, 0);
    EXPECT_EQ(entries(dir_), std::set<std::string> { "settings.json" });
    const struct stat after = statOf(file_);
    EXPECT_EQ(after.st_ino, original.st_ino);
    EXPECT_EQ(after.st_size, original.st_size);
    std::string head(GetParam().start.size(), '\0');
    std::ifstream(file_, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(JsonFileDefaultsDatabase, CorruptFileInLockedDirectoryTest,
    testing::Values(
        UnmovableCase { "truncatedCannotBeCopied", R"({"neverQuitApps": ["com.a")", 0, LoadResult::corruptLeftInPlace },
        UnmovableCase { "sparse400MB", "{", off_t { 400 } * 1024 * 1024, LoadResult::tooLarge }),
    [](const testing::TestParamInfo<UnmovableCase>& info) { return std::string(info.param.name); });

TEST_F(JsonFileDefaultsDatabaseTest, WrongTypedValuesFallBackOneByOneAndAreKept)
{
    const std::string original = R"({
        "openAtLogin": "yes", "playSounds": 1, "groupBackgroundInstances": 0, "autoQuitEnabled": null,
        "neverQuitMusicApps": 0.25, "autoQuitMinutes": 12.5, "sortOrder": 7, "resourceDisplay": "none",
        "defaultQuitMode": ["force"], "neverQuitApps": ["com.a", 3, "com.b"], "includeFinderWindows": true
    })";
    writeBytes(file_, original);
    auto db = std::make_shared<JsonFileDefaultsDatabase>(file_);
    const AppSettings settings(db);

    EXPECT_EQ(db->loadResult(), LoadResult::loaded);
    EXPECT_FALSE(settings.openAtLogin());
    EXPECT_TRUE(settings.playSounds());
    EXPECT_FALSE(settings.groupBackgroundInstances());
    EXPECT_FALSE(settings.autoQuitEnabled());
    EXPECT_TRUE(settings.neverQuitMusicApps());
    EXPECT_EQ(settings.autoQuitMinutes(), 30);
    EXPECT_EQ(settings.sortOrder(), SortOrder::alphabetical);
    EXPECT_EQ(settings.resourceDisplay(), ResourceDisplay::none);
    EXPECT_EQ(settings.defaultQuitMode(), QuitMode::normal);
    EXPECT_TRUE(settings.neverQuitApps().empty());
    EXPECT_TRUE(settings.includeFinderWindows());
    EXPECT_EQ(readBytes(file_), original);
    EXPECT_EQ(entries(dir_), std::set<std::string> { "settings.json" });
}

struct NumberCase {
    const char* json;
    std::int64_t asInteger;
    bool asBool;
};

class NumberReadTest : public JsonFileDefaultsDatabaseTest, public testing::WithParamInterface<NumberCase> { };

TEST_P(NumberReadTest, OnlyWholeNumbersWithinRangeReadAsIntegers)
{
    writeBytes(file_, std::string(R"({"n": )") + GetParam().json + "}");
    auto db = open();
    db->registerDefaults({ { "n", std::int64_t { 30 } } });
    ASSERT_EQ(db->loadResult(), LoadResult::loaded);
    EXPECT_EQ(db->integerForKey("n"), GetParam().asInteger);
    EXPECT_EQ(db->boolForKey("n"), GetParam().asBool);
}

INSTANTIATE_TEST_SUITE_P(JsonFileDefaultsDatabase, NumberReadTest,
    testing::Values(NumberCase { "1e3", 1000, true }, NumberCase { "-0", 0, false }, NumberCase { "1.5", 30, true },
        NumberCase { "9223372036854775808", 30, true },
        NumberCase { "-9223372036854775808", std::numeric_limits<std::int64_t>::min(), true },
        NumberCase { "true", 1, true }, NumberCase { "\"12\"", 30, true }, NumberCase { "[]", 30, true }),
    [](const testing::TestParamInfo<NumberCase>& info) { return "case" + std::to_string(info.index); });

enum class Blocker { directory, fifo, ioError, noPermission };

struct UnreadableCase {
    const char* name;
    Blocker blocker;
};

void PrintTo(const UnreadableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnreadableFileTest : public JsonFileDefaultsDatabaseTest, public testing::WithParamInterface<UnreadableCase> { };

TEST_P(UnreadableFileTest, MakesTheStoreReadOnlyAndLeavesTheFileAlone)
{
    const std::string original = R"({"playSounds": true})";
    fs::path path = file_;
    switch (GetParam().blocker) {
    case Blocker::directory:
        fs::create_directory(file_);
        writeBytes(file_ / "inside", original);
        break;
    case Blocker::fifo: ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); break;
    case Blocker::ioError:
        path = "/proc/self/mem"; // a regular file whose read at offset 0 fails with EIO
        break;
    case Blocker::noPermission:
        if (runningAsRoot()) {
            GTEST_SKIP() << "mode 000 does not stop root from reading";
        }
        writeBytes(file_, original);
        fs::permissions(file_, fs::perms::none);
        break;
    }
    const auto before = entries(dir_);

    JsonFileDefaultsDatabase db(path);
    db.registerDefaults({ { "playSounds", false } });

    EXPECT_EQ(db.loadResult(), LoadResult::unreadable);
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_FALSE(db.boolForKey("playSounds"));
    EXPECT_FALSE(db.setBool("playSounds", true));
    EXPECT_FALSE(db.boolForKey("playSounds")); // what could not be saved is not pretended
    EXPECT_EQ(db.lastWriteFailure(), "the settings file could not be read");
    EXPECT_EQ(entries(dir_), before);
    switch (GetParam().blocker) {
    case Blocker::directory: EXPECT_EQ(readBytes(file_ / "inside"), original); break;
    case Blocker::fifo: EXPECT_TRUE(fs::is_fifo(file_)); break;
    case Blocker::ioError: break;
    case Blocker::noPermission:
        fs::permissions(file_, fs::perms::owner_read);
        EXPECT_EQ(readBytes(file_), original);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(JsonFileDefaultsDatabase, UnreadableFileTest,
    testing::Values(UnreadableCase { "directory", Blocker::directory }, UnreadableCase { "fifo", Blocker::fifo },
        UnreadableCase { "ioError", Blocker::ioError }, UnreadableCase { "noPermission", Blocker::noPermission }),
    [](const testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });

TEST_F(JsonFileDefaultsDatabaseTest, UnknownKeysSurviveAWrite)
{
    writeBytes(file_, R"({"future": {"nested": [1, 2.5, null]}, "shortcut.quitAll": "{\"carbonKeyCode\":12}",
        "playSounds": true, "huge": 123456789012345678})");
    auto db = open();
    EXPECT_TRUE(db->setBool("playSounds", false));

    const QJsonObject written = QJsonDocument::fromJson(QByteArray::fromStdString(readBytes(file_))).object();
    const QJsonObject expected {
        { QStringLiteral("future"),
            QJsonObject { { QStringLiteral("nested"), QJsonArray { 1, 2.5, QJsonValue(QJsonValue::Null) } } } },
        { QStringLiteral("shortcut.quitAll"), QStringLiteral("{\"carbonKeyCode\":12}") },
        { QStringLiteral("playSounds"), false },
        { QStringLiteral("huge"), qint64 { 123456789012345678 } },
    };
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.value(QStringLiteral("huge")).toInteger(), 123456789012345678);
}

struct WriteFailure {
    const char* name;
    bool readOnlyDirectory; // otherwise the file size limit stops the write
    std::string reason;
};

void PrintTo(const WriteFailure& c, std::ostream* os)
{
    *os << c.name;
}

class WriteFailureTest : public JsonFileDefaultsDatabaseTest, public testing::WithParamInterface<WriteFailure> { };

TEST_P(WriteFailureTest, FailsCleanlyAndKeepsTheOldFile)
{
    const std::string original = "{\n    \"sortOrder\": \"cpuUsage\"\n}\n";
    writeBytes(file_, original);
    auto db = open();
    ASSERT_EQ(db->loadResult(), LoadResult::loaded);
    bool written = true;
    if (GetParam().readOnlyDirectory) {
        if (runningAsRoot()) {
            GTEST_SKIP() << "a read-only directory does not stop root from writing";
        }
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        written = db->setString("sortOrder", "memoryUsage");
        fs::permissions(dir_, fs::perms::owner_all);
    } else {
        const FileSizeLimit limit(8);
        written = db->setString("sortOrder", "memoryUsage");
    }

    EXPECT_FALSE(written);
    EXPECT_FALSE(db->isReadOnly());
    EXPECT_EQ(db->stringForKey("sortOrder"), "cpuUsage"); // the stored value, not the lost one
    EXPECT_EQ(db->lastWriteFailure(), GetParam().reason);
    EXPECT_EQ(readBytes(file_), original);
    EXPECT_EQ(entries(dir_), std::set<std::string> { "settings.json" });
    EXPECT_TRUE(db->setString("sortOrder", "memoryUsage")); // once writable again
    EXPECT_EQ(JsonFileDefaultsDatabase(file_).stringForKey("sortOrder"), "memoryUsage");
}

INSTANTIATE_TEST_SUITE_P(JsonFileDefaultsDatabase, WriteFailureTest,
    testing::Values(WriteFailure { "readOnlyDirectory", true, "permission denied" },
        WriteFailure { "fileSizeLimit", false, "file too large" }),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

TEST_F(JsonFileDefaultsDatabaseTest, FirstWriteCreatesPrivateDirectories)
{
    const fs::path nested = dir_ / "config" / "corvane" / "settings.json";
    JsonFileDefaultsDatabase db(nested);
    EXPECT_EQ(db.loadResult(), LoadResult::missing);
    EXPECT_FALSE(fs::exists(dir_ / "config"));
    EXPECT_TRUE(db.setBool("openAtLogin", true));
    for (const fs::path& created : { dir_ / "config", dir_ / "config" / "corvane" }) {
        struct stat info { };
        ASSERT_EQ(::stat(created.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700U) << created;
    }
    EXPECT_TRUE(JsonFileDefaultsDatabase(nested).boolForKey("openAtLogin"));
}

struct PathCase {
    const char* xdgConfigHome;
    const char* home;
    const char* passwdHome;
    const char* expected; // empty: no file
};

TEST(JsonFileDefaultsDatabaseStandardPathTest, FollowsTheXdgBaseDirectoryRulesAndNeverGoesRelative)
{
    const PathCase cases[] = {
        { "/x/config", "/home/u", "/home/p", "/x/config/corvane/settings.json" },
        { nullptr, "/home/u", "/home/p", "/home/u/.config/corvane/settings.json" },
        { "", "/home/u", nullptr, "/home/u/.config/corvane/settings.json" },
        { "relative/config", "/home/u", nullptr, "/home/u/.config/corvane/settings.json" },
        { nullptr, nullptr, "/home/p", "/home/p/.config/corvane/settings.json" },
        { nullptr, "", "/home/p", "/home/p/.config/corvane/settings.json" },
        { "relative", "relative", "/home/p", "/home/p/.config/corvane/settings.json" },
        { "/x/config", nullptr, nullptr, "/x/config/corvane/settings.json" },
        { nullptr, nullptr, nullptr, "" },
        { "", "", "", "" },
        { "relative", "relative", "relative", "" },
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(JsonFileDefaultsDatabase::standardPath(c.xdgConfigHome, c.home, c.passwdHome), fs::path(c.expected))
            << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)") << " " << (c.home ? c.home : "(unset)") << " "
            << (c.passwdHome ? c.passwdHome : "(none)");
    }
}

TEST_F(JsonFileDefaultsDatabaseTest, WithoutAPathNothingIsReadOrWritten)
{
    const fs::path startedIn = fs::current_path();
    fs::current_path(dir_); // where a relative path would have put the file
    JsonFileDefaultsDatabase db({});
    db.registerDefaults({ { "playSounds", false } });
    const bool written = db.setBool("playSounds", true);
    fs::current_path(startedIn);

    EXPECT_EQ(db.loadResult(), LoadResult::noFile);
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_FALSE(written);
    EXPECT_FALSE(db.boolForKey("playSounds"));
    EXPECT_EQ(db.lastWriteFailure(), "there is no home directory to keep it in");
    EXPECT_TRUE(entries(dir_).empty());
}

// Two programs over one file (the tray program and an editor, or a second machine's sync): each
// write changes its own key only, so neither loses the other's edit, and the later write of the
// same key wins.
TEST_F(JsonFileDefaultsDatabaseTest, TwoWritersKeepEachOthersKeys)
{
    auto tray = open();
    auto other = open();
    ASSERT_TRUE(tray->setBool("playSounds", true));
    ASSERT_TRUE(other->setStringArray("neverQuitApps", { "org.example.Vault" }));
    ASSERT_TRUE(tray->setString("sortOrder", "cpuUsage"));
    // By hand, in place, as `echo ... > settings.json` does.
    QJsonObject edited = QJsonDocument::fromJson(QByteArray::fromStdString(readBytes(file_))).object();
    edited.insert(QStringLiteral("sortOrder"), QStringLiteral("memoryUsage"));
    edited.insert(QStringLiteral("autoQuitMinutes"), 5);
    writeBytes(file_, JsonFileDefaultsDatabase::serialize(edited).toStdString());
    ASSERT_TRUE(tray->setBool("autoQuitEnabled", true));

    const JsonFileDefaultsDatabase result(file_);
    EXPECT_TRUE(result.boolForKey("playSounds"));
    EXPECT_EQ(result.stringArrayForKey("neverQuitApps"), Strings { "org.example.Vault" });
    EXPECT_EQ(result.stringForKey("sortOrder"), "memoryUsage"); // the hand edit came after the tray's
    EXPECT_EQ(result.integerForKey("autoQuitMinutes"), 5);
    EXPECT_TRUE(result.boolForKey("autoQuitEnabled"));
    // And the writers read what the others wrote.
    EXPECT_EQ(tray->stringArrayForKey("neverQuitApps"), Strings { "org.example.Vault" });
    EXPECT_TRUE(other->reload());
    EXPECT_EQ(other->stringForKey("sortOrder"), "memoryUsage");
    EXPECT_FALSE(other->reload()); // nothing new since
}

// The tray program hears of an edit on disk as of its own change, whether the editor replaces the
// file or writes it in place, and a broken or deleted file on the way does not drop protection.
TEST_F(JsonFileDefaultsDatabaseTest, SettingsTakeInOutsideEditsAndObserversHearOfThem)
{
    writeBytes(file_, R"({"neverQuitApps": ["org.example.Vault"]})");
    auto db = std::make_shared<JsonFileDefaultsDatabase>(file_);
    AppSettings settings(db);
    std::vector<SettingKey> changed;
    const auto subscription = settings.observe([&](SettingKey key, ChangePhase phase) {
        if (phase == ChangePhase::didChange) {
            changed.push_back(key);
        }
    });
    using Set = std::unordered_set<std::string>;

    settings.reloadFromStore();
    EXPECT_TRUE(changed.empty());

    const fs::path replacement = dir_ / "settings.json.tmp";
    writeBytes(replacement, R"({"neverQuitApps": ["org.example.Vault", "org.example.Mail"], "playSounds": true})");
    fs::rename(replacement, file_);
    settings.reloadFromStore();
    EXPECT_EQ(settings.neverQuitApps(), (Set { "org.example.Vault", "org.example.Mail" }));
    EXPECT_TRUE(settings.playSounds());
    EXPECT_EQ(changed, (std::vector<SettingKey> { SettingKey::playSounds, SettingKey::neverQuitApps }));

    writeBytes(file_, R"({"neverQuitApps": ["org.example.Vau)"); // an editor's half-written save
    settings.reloadFromStore();
    EXPECT_EQ(settings.neverQuitApps(), (Set { "org.example.Vault", "org.example.Mail" }));

    // A list edit starts from what is stored now, not from what the program read before.
    writeBytes(file_, R"({"neverQuitApps": ["org.example.Editor"]})");
    settings.addToNeverQuitList("org.example.Player");
    EXPECT_EQ(settings.neverQuitApps(), (Set { "org.example.Editor", "org.example.Player" }));
    EXPECT_EQ(JsonFileDefaultsDatabase(file_).stringArrayForKey("neverQuitApps"),
        (Strings { "org.example.Editor", "org.example.Player" }));

    // Another part of the program (a shortcut, the updater) writes and so takes in an edit
    // first: the settings still hear of it.
    writeBytes(file_, R"({"neverQuitApps": ["org.example.Editor"], "sortOrder": "cpuUsage"})");
    ASSERT_TRUE(db->setString("shortcut.quitAll", ""));
    settings.reloadFromStore();
    EXPECT_EQ(settings.sortOrder(), SortOrder::cpuUsage);
    EXPECT_EQ(settings.neverQuitApps(), Set { "org.example.Editor" });

    fs::remove(file_);
    settings.reloadFromStore();
    EXPECT_TRUE(settings.neverQuitApps().empty());
    EXPECT_FALSE(settings.playSounds());
}

} // namespace
} // namespace corvane
