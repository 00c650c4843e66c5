#include "platform/linux/qt/json_file_defaults_database.h"

#include "core/file_descriptor.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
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

// Renames the file only if it is still the one read, so a file put in its place meanwhile stays
// where it is; never replaces an existing file.
AsideStatus moveDescriptorTo(int source, const std::filesystem::path& file, const std::filesystem::path& target)
{
    struct stat opened { };
    if (::fstat(source, &opened) != 0) {
        return AsideStatus::failed;
    }
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        return errno == EEXIST ? AsideStatus::nameTaken : AsideStatus::failed;
    }
    struct stat moved { };
    if (::lstat(target.c_str(), &moved) == 0 && moved.st_dev == opened.st_dev && moved.st_ino == opened.st_ino) {
        return AsideStatus::done;
    }
    ::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
    return AsideStatus::failed;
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

JsonFileDefaultsDatabase::JsonFileDefaultsDatabase(std::filesystem::path file)
    : file_(std::move(file))
{
    load();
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

void JsonFileDefaultsDatabase::load()
{
    if (file_.empty()) {
        loadResult_ = LoadResult::noFile;
        readOnly_ = true;
        return;
    }
    const FileDescriptor fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        loadResult_ = errno == ENOENT ? LoadResult::missing : LoadResult::unreadable;
        readOnly_ = loadResult_ == LoadResult::unreadable;
        return;
    }
    // A directory, FIFO or device in the file's place is not ours to replace.
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        loadResult_ = LoadResult::unreadable;
        readOnly_ = true;
        return;
    }
    QByteArray bytes;
    const ReadStatus status = readUpTo(fd.get(), maximumFileSize, bytes);
    if (status == ReadStatus::failed) {
        loadResult_ = LoadResult::unreadable;
        readOnly_ = true;
        return;
    }
    if (status == ReadStatus::ok) {
        if (auto parsed = parse(bytes)) {
            values_ = std::move(*parsed);
            loadResult_ = LoadResult::loaded;
            return;
        }
    }
    const int source = fd.get();
    if (status == ReadStatus::tooLarge) {
        // Copying would write as much again as the file holds, which may be anything (a sparse
        // file reads as gigabytes of zeros); a rename costs nothing and loses nothing.
        corruptCopy_ = putAside(file_, [&](const auto& target) { return moveDescriptorTo(source, file_, target); });
        loadResult_ = corruptCopy_.empty() ? LoadResult::corruptLeftInPlace : LoadResult::corruptMovedAside;
        readOnly_ = corruptCopy_.empty();
        return;
    }
    // Each run would otherwise add one more copy of the same broken file.
    corruptCopy_ = existingCopy(source, info.st_size, file_);
    if (corruptCopy_.empty()) {
        corruptCopy_ = putAside(file_, [&](const auto& target) { return copyDescriptorTo(source, target); });
    }
    // Without a copy, the next save would destroy the only one there is.
    loadResult_ = corruptCopy_.empty() ? LoadResult::corruptLeftInPlace : LoadResult::corrupt;
    readOnly_ = corruptCopy_.empty();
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
    values_.insert(qtKey(key), value);
    return !readOnly_ && save();
}

bool JsonFileDefaultsDatabase::save() const
{
    makeParentDirectories(file_);
    QSaveFile out(QFile::decodeName(file_.c_str()));
    // Unbuffered, so a short write shows here: Qt 6.4's buffered flush can meet a short write
    // (EFBIG, ENOSPC) and commit() still replaces the file with the truncated text.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return false;
    }
    const QByteArray bytes = serialize(values_);
    if (out.write(bytes) != bytes.size() || out.error() != QFileDevice::NoError) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace corvane
