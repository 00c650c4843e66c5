#include "qt/json_file_defaults_database.h"

#include "core/file_descriptor.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QSaveFile>
#include <QString>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvane {

namespace {

enum class ReadStatus { ok, tooLarge, failed };

// Reads at most limit + 1 bytes, so that a file over the limit is recognised without reading it all.
ReadStatus readUpTo(int fd, qsizetype limit, QByteArray& bytes)
{
    bytes.clear();
    std::array<char, 64 * 1024> buffer {};
    while (bytes.size() <= limit) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadStatus::failed;
        }
        if (got == 0) {
            return ReadStatus::ok;
        }
        bytes.append(buffer.data(), static_cast<qsizetype>(got));
    }
    return ReadStatus::tooLarge;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

enum class AsideStatus { done, nameTaken, failed };

// Copies from the descriptor already read, so the copy holds the very bytes that failed to
// parse even if someone replaces the file meanwhile. Never replaces an existing file.
AsideStatus copyDescriptorTo(int source, const std::filesystem::path& target)
{
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        return errno == EEXIST ? AsideStatus::nameTaken : AsideStatus::failed;
    }
    bool ok = true;
    std::array<char, 64 * 1024> buffer {};
    for (off_t offset = 0; ok;) {
        const ssize_t got = ::pread(source, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAll(out, buffer.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlink(target.c_str());
    }
    return ok ? AsideStatus::done : AsideStatus::failed;
}

std::string utcStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    std::array<char, 32> text {};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y%m%dT%H%M%SZ", &utc);
    return std::string(text.data(), length);
}

// settings.json.corrupt-<UTC time>, with -2, -3... when an earlier copy took that second's name.
template <typename PutAt> std::filesystem::path putAside(const std::filesystem::path& file, PutAt putAt)
{
    const std::string base = file.filename().string() + ".corrupt-" + utcStamp();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        const std::filesystem::path target = file.parent_path() / name;
        const AsideStatus status = putAt(target);
        if (status == AsideStatus::done) {
            return target;
        }
        if (status == AsideStatus::failed) {
            break;
        }
    }
    return {};
}

bool sameBytes(int source, off_t size, const std::filesystem::path& candidate)
{
    const FileDescriptor other(::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat info { };
    if (other.get() < 0 || ::fstat(other.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != size) {
        return false;
    }
    std::array<char, 64 * 1024> ours {};
    std::array<char, 64 * 1024> theirs {};
    for (off_t offset = 0; offset < size;) {
        const ssize_t got = ::pread(source, ours.data(), ours.size(), offset);
        if (got <= 0) {
            return false;
        }
        for (ssize_t compared = 0; compared < got;) {
            const ssize_t matched
                = ::pread(other.get(), theirs.data(), static_cast<std::size_t>(got - compared), offset + compared);
            if (matched <= 0
                || std::memcmp(ours.data() + compared, theirs.data(), static_cast<std::size_t>(matched)) != 0) {
                return false;
            }
            compared += matched;
        }
        offset += got;
    }
    return true;
}

// An earlier copy aside that holds the same bytes as the open file; empty when there is none.
std::filesystem::path existingCopy(int fd, off_t size, const std::filesystem::path& file)
{
    const std::string prefix = file.filename().string() + ".corrupt-";
    std::error_code error;
    for (std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), error), end;
         !error && it != end; it.increment(error)) {
        const std::filesystem::path& candidate = it->path();
        if (candidate.filename().string().starts_with(prefix) && sameBytes(fd, size, candidate)) {
            return candidate;
        }
    }
    return {};
}

// The XDG base directory rules ask for the directories a program creates to be private.
void makeParentDirectories(const std::filesystem::path& file)
{
    std::filesystem::path prefix;
    for (const auto& part : file.parent_path()) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return;
        }
    }
}

JsonFileDefaultsDatabase::FileStamp stampOf(const struct stat& info)
{
    return { true, info.st_dev, info.st_ino, info.st_size,
        std::int64_t { info.st_mtim.tv_sec } * 1'000'000'000 + info.st_mtim.tv_nsec };
}

JsonFileDefaultsDatabase::FileStamp stampOf(const std::filesystem::path& file)
{
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0) {
        return {};
    }
    return stampOf(info);
}

QString sizeText(std::int64_t bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}

// Qt's error texts begin with a capital; ours follow a colon.
std::string reasonText(const QString& error)
{
    if (error.isEmpty()) {
        return QCoreApplication::translate("Settings", "the file could not be written").toStdString();
    }
    return (error.left(1).toLower() + error.mid(1)).toStdString();
}

QString qtKey(const std::string& key)
{
    return QString::fromStdString(key);
}

template <typename T> std::optional<T> exactly(const DefaultsValue& value)
{
    if (const auto* held = std::get_if<T>(&value)) {
        return *held;
    }
    return std::nullopt;
}

// A stored value of the wrong kind reads as the registered default, then as nothing.
template <typename T, typename FromJson, typename FromDefault>
std::optional<T> typedRead(const std::optional<QJsonValue>& stored, const DefaultsValue* registered, FromJson fromJson,
    FromDefault fromDefault)
{
    if (stored) {
        if (auto value = fromJson(*stored)) {
            return value;
        }
    }
    if (registered) {
        return fromDefault(*registered);
    }
    return std::nullopt;
}

} // namespace

JsonFileDefaultsDatabase::JsonFileDefaultsDatabase(std::filesystem::path file, Access access)
    : file_(std::move(file))
    , access_(access)
{
    load(false);
}

std::filesystem::path JsonFileDefaultsDatabase::standardPath()
{
    std::array<char, 4096> buffer {};
    passwd entry {};
    passwd* found = nullptr;
    const char* passwdHome = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        passwdHome = found->pw_dir;
    }
    return standardPath(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"), passwdHome);
}

std::filesystem::path JsonFileDefaultsDatabase::standardPath(
    const char* xdgConfigHome, const char* home, const char* passwdHome)
{
    const auto absolute = [](const char* path) { return path != nullptr && std::filesystem::path(path).is_absolute(); };
    std::filesystem::path configHome;
    if (absolute(xdgConfigHome)) {
        configHome = xdgConfigHome;
    } else if (absolute(home)) {
        configHome = std::filesystem::path(home) / ".config";
    } else if (absolute(passwdHome)) {
        configHome = std::filesystem::path(passwdHome) / ".config";
    } else {
        return {};
    }
    return configHome / "corvane" / "settings.json";
}

std::optional<QJsonObject> JsonFileDefaultsDatabase::parse(QByteArrayView bytes)
{
    if (bytes.size() > maximumFileSize) {
        return std::nullopt;
    }
    // Qt's parser rejects invalid UTF-8, trailing garbage and nesting deeper than it supports.
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

QByteArray JsonFileDefaultsDatabase::serialize(const QJsonObject& values)
{
    return QJsonDocument(values).toJson(QJsonDocument::Indented);
}

std::optional<bool> JsonFileDefaultsDatabase::boolFromJson(const QJsonValue& value)
{
    if (value.isBool()) {
        return value.toBool();
    }
    if (value.isDouble()) {
        return value.toDouble() != 0.0;
    }
    return std::nullopt;
}

std::optional<std::int64_t> JsonFileDefaultsDatabase::integerFromJson(const QJsonValue& value)
{
    if (value.isBool()) {
        return value.toBool() ? 1 : 0;
    }
    if (value.isDouble()) {
        const qint64 whole = value.toInteger(0);
        if (whole != 0 || value.toDouble() == 0.0) {
            return whole;
        }
    }
    return std::nullopt;
}

std::optional<std::string> JsonFileDefaultsDatabase::stringFromJson(const QJsonValue& value)
{
    if (value.isString()) {
        return value.toString().toStdString();
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> JsonFileDefaultsDatabase::stringListFromJson(const QJsonValue& value)
{
    if (!value.isArray()) {
        return std::nullopt;
    }
    const QJsonArray array = value.toArray();
    std::vector<std::string> strings;
    strings.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& item : array) {
        if (!item.isString()) {
            return std::nullopt;
        }
        strings.push_back(item.toString().toStdString());
    }
    return strings;
}

// Reads the file as it is now. At the start a file that cannot be used gives the defaults; later
// (keepValuesOnFailure) the values read before stay, so that a half-saved edit or a file that
// went unreadable does not drop the never-quit list.
void JsonFileDefaultsDatabase::load(bool keepValuesOnFailure)
{
    const auto fail = [&](LoadResult result) {
        loadResult_ = result;
        readOnly_ = true;
        if (!keepValuesOnFailure) {
            values_ = {};
        }
    };
    if (file_.empty()) {
        fail(LoadResult::noFile);
        return;
    }
    const FileDescriptor fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        const bool missing = errno == ENOENT;
        stamp_ = stampOf(file_);
        if (missing) {
            // Gone, as after the user deleted it to start over: the defaults are what it says.
            loadResult_ = LoadResult::missing;
            readOnly_ = access_ == Access::readOnly;
            values_ = {};
        } else {
            fail(LoadResult::unreadable);
        }
        return;
    }
    // A directory, FIFO or device in the file's place is not ours to replace.
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0) {
        stamp_ = stampOf(file_);
        fail(LoadResult::unreadable);
        return;
    }
    stamp_ = stampOf(info);
    fileSize_ = info.st_size;
    if (!S_ISREG(info.st_mode)) {
        fail(LoadResult::unreadable);
        return;
    }
    QByteArray bytes;
    const ReadStatus status = readUpTo(fd.get(), maximumFileSize, bytes);
    if (status == ReadStatus::failed) {
        fail(LoadResult::unreadable);
        return;
    }
    if (status == ReadStatus::tooLarge) {
        // Size says nothing about validity: the file stays as it is, and so does everything in it.
        fail(LoadResult::tooLarge);
        return;
    }
    if (auto parsed = parse(bytes)) {
        values_ = std::move(*parsed);
        loadResult_ = LoadResult::loaded;
        readOnly_ = access_ == Access::readOnly;
        return;
    }
    if (access_ == Access::readOnly) {
        fail(LoadResult::corruptLeftInPlace);
        return;
    }
    // Each run would otherwise add one more copy of the same broken file.
    const int source = fd.get();
    corruptCopy_ = existingCopy(source, info.st_size, file_);
    if (corruptCopy_.empty()) {
        corruptCopy_ = putAside(file_, [&](const auto& target) { return copyDescriptorTo(source, target); });
    }
    if (corruptCopy_.empty()) {
        // Without a copy, the next save would destroy the only one there is.
        fail(LoadResult::corruptLeftInPlace);
        return;
    }
    loadResult_ = LoadResult::corrupt;
    readOnly_ = false;
    if (!keepValuesOnFailure) {
        values_ = {};
    }
}

bool JsonFileDefaultsDatabase::reload()
{
    const bool changed = takeInChanges();
    return std::exchange(untoldChange_, false) || changed;
}

bool JsonFileDefaultsDatabase::takeInChanges()
{
    if (file_.empty() || stampOf(file_) == stamp_) {
        return false;
    }
    load(true);
    return true;
}

void JsonFileDefaultsDatabase::registerDefaults(const std::vector<std::pair<std::string, DefaultsValue>>& defaults)
{
    for (const auto& [key, value] : defaults) {
        registered_.insert_or_assign(key, value);
    }
}

std::optional<QJsonValue> JsonFileDefaultsDatabase::stored(const std::string& key) const
{
    const auto found = values_.constFind(qtKey(key));
    if (found == values_.constEnd()) {
        return std::nullopt;
    }
    return found.value();
}

const DefaultsValue* JsonFileDefaultsDatabase::registered(const std::string& key) const
{
    const auto found = registered_.find(key);
    return found == registered_.end() ? nullptr : &found->second;
}

bool JsonFileDefaultsDatabase::boolForKey(const std::string& key) const
{
    return typedRead<bool>(stored(key), registered(key), boolFromJson, boolFromDefaultsValue).value_or(false);
}

std::int64_t JsonFileDefaultsDatabase::integerForKey(const std::string& key) const
{
    return typedRead<std::int64_t>(stored(key), registered(key), integerFromJson, integerFromDefaultsValue).value_or(0);
}

std::optional<std::string> JsonFileDefaultsDatabase::stringForKey(const std::string& key) const
{
    return typedRead<std::string>(stored(key), registered(key), stringFromJson, exactly<std::string>);
}

std::optional<std::vector<std::string>> JsonFileDefaultsDatabase::stringArrayForKey(const std::string& key) const
{
    return typedRead<std::vector<std::string>>(
        stored(key), registered(key), stringListFromJson, exactly<std::vector<std::string>>);
}

bool JsonFileDefaultsDatabase::hasWrittenValue(const std::string& key) const
{
    return values_.contains(qtKey(key));
}

bool JsonFileDefaultsDatabase::setBool(const std::string& key, bool value)
{
    return write(key, QJsonValue(value));
}

bool JsonFileDefaultsDatabase::setInteger(const std::string& key, std::int64_t value)
{
    return write(key, QJsonValue(static_cast<qint64>(value)));
}

bool JsonFileDefaultsDatabase::setString(const std::string& key, const std::string& value)
{
    return write(key, QJsonValue(QString::fromStdString(value)));
}

bool JsonFileDefaultsDatabase::setStringArray(const std::string& key, const std::vector<std::string>& value)
{
    QJsonArray array;
    for (const std::string& item : value) {
        array.append(QString::fromStdString(item));
    }
    return write(key, array);
}

bool JsonFileDefaultsDatabase::write(const std::string& key, const QJsonValue& value)
{
    // Another program's change to any other key is kept; to this key, this later write wins.
    // The next reload() tells of what came in, whoever of this program's parts wrote.
    untoldChange_ = takeInChanges() || untoldChange_;
    if (readOnly_) {
        lastWriteFailure_ = readOnlyReason();
        return false;
    }
    QJsonObject next = values_;
    next.insert(qtKey(key), value);
    if (!save(next)) {
        return false;
    }
    values_ = std::move(next);
    if (loadResult_ == LoadResult::corrupt) {
        loadResult_ = LoadResult::loaded;
    }
    return true;
}

std::string JsonFileDefaultsDatabase::readOnlyReason() const
{
    switch (loadResult_) {
    case LoadResult::noFile:
        return QCoreApplication::translate("Settings", "there is no home directory to keep it in").toStdString();
    case LoadResult::tooLarge:
        return QCoreApplication::translate("Settings", "the settings file is too large (%1; the limit is %2)")
            .arg(sizeText(fileSize_), sizeText(maximumFileSize))
            .toStdString();
    case LoadResult::corruptLeftInPlace:
        return QCoreApplication::translate("Settings", "the settings file is not valid and could not be copied aside")
            .toStdString();
    case LoadResult::unreadable:
        return QCoreApplication::translate("Settings", "the settings file could not be read").toStdString();
    case LoadResult::missing:
    case LoadResult::loaded:
    case LoadResult::corrupt: break;
    }
    return QCoreApplication::translate("Settings", "the settings are open for reading only").toStdString();
}

bool JsonFileDefaultsDatabase::save(const QJsonObject& values)
{
    makeParentDirectories(file_);
    QSaveFile out(QFile::decodeName(file_.c_str()));
    // errno names the cause where Qt's text does not ("Unknown error" for a short write).
    const auto failed = [&] {
        const int error = errno;
        lastWriteFailure_ = reasonText(error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : out.errorString());
        return false;
    };
    errno = 0;
    // Unbuffered, so a short write shows here: Qt 6.4's buffered flush can meet a short write
    // (EFBIG, ENOSPC) and commit() still replaces the file with the truncated text.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return failed();
    }
    const QByteArray bytes = serialize(values);
    if (out.write(bytes) != bytes.size() || out.error() != QFileDevice::NoError) {
        const bool result = failed();
        out.cancelWriting();
        return result;
    }
    // The new file's own stamp, taken before it replaces the old one: a later reload then
    // knows this version, and any other for what it is.
    struct stat info { };
    const bool stamped = ::fstat(out.handle(), &info) == 0;
    if (!out.commit()) {
        return failed();
    }
    stamp_ = stamped ? stampOf(info) : stampOf(file_);
    fileSize_ = bytes.size();
    return true;
}

} // namespace corvane
