#include "qt/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <limits>

namespace corvane {
namespace {

// Keys the logic posts notifications with, which it names as plain strings: listed here so
// that lupdate puts them in the catalogue.
[[maybe_unused]] constexpr const char* postedKeys[] = {
    QT_TRANSLATE_N_NOOP("corvane", "auto_quit_notification %@ %lld"),
};

QString argumentText(const TextArgument& argument)
{
    if (const auto* text = std::get_if<std::string>(&argument)) {
        return QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
    }
    return QString::number(static_cast<qlonglong>(std::get<std::int64_t>(argument)));
}

// Length of a sequential marker (%@, %lld, %ld, %d) at format[at], which holds a '%'; 0 if none.
qsizetype sequentialMarkerLength(const QString& format, qsizetype at)
{
    for (const auto* marker : { "%@", "%lld", "%ld", "%d" }) {
        if (QStringView(format).mid(at).startsWith(QLatin1String(marker))) {
            return static_cast<qsizetype>(std::char_traits<char>::length(marker));
        }
    }
    return 0;
}

} // namespace

bool installTranslations(QCoreApplication& app)
{
    auto* english = new QTranslator(&app);
    const bool loaded = english->load(QStringLiteral(":/i18n/corvane_en.qm"));
    if (loaded) {
        QCoreApplication::installTranslator(english);
    } else {
        delete english;
    }
    // Installed later, so consulted first; English is already in place underneath.
    auto* local = new QTranslator(&app);
    if (local->load(QLocale(), QStringLiteral("corvane"), QStringLiteral("_"), QStringLiteral(":/i18n"))
        && !local->language().startsWith(QLatin1String("en"))) {
        QCoreApplication::installTranslator(local);
        // Qt's own texts (the standard dialog buttons, a line edit's menu) in the same language,
        // when the system has them (qt6-translations-l10n).
        auto* qt = new QTranslator(&app);
        if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(qt);
        } else {
            delete qt;
        }
    } else {
        delete local;
    }
    return loaded;
}

QString localizedText(std::string_view key, const std::vector<TextArgument>& arguments)
{
    const QByteArray source(key.data(), static_cast<qsizetype>(key.size()));
    int count = -1;
    for (const auto& argument : arguments) {
        if (const auto* number = std::get_if<std::int64_t>(&argument)) {
            if (*number >= 0 && *number <= std::numeric_limits<int>::max()) {
                count = static_cast<int>(*number);
            }
            break;
        }
    }
    QString format = QCoreApplication::translate(translationContext, source.constData(), nullptr, count);
    // A plural count asks for a form that a message without plural forms lacks; the translator
    // then answers with the key, so ask again without one.
    if (count >= 0 && format == QString::fromUtf8(source)) {
        format = QCoreApplication::translate(translationContext, source.constData());
    }
    return formatLocalized(format, arguments);
}

QString formatLocalized(const QString& format, const std::vector<TextArgument>& arguments)
{
    QString result;
    result.reserve(format.size());
    std::size_t nextSequential = 0;
    qsizetype at = 0;
    while (at < format.size()) {
        const QChar c = format.at(at);
        if (c != u'%' || at + 1 >= format.size()) {
            result.append(c);
            ++at;
            continue;
        }
        const QChar next = format.at(at + 1);
        if (next == u'%') {
            result.append(u'%');
            at += 2;
            continue;
        }
        if (next.isDigit() && next != u'0') {
            qsizetype end = at + 1;
            int position = 0;
            while (end < format.size() && end < at + 3 && format.at(end).isDigit()) {
                position = position * 10 + format.at(end).digitValue();
                ++end;
            }
            if (static_cast<std::size_t>(position) <= arguments.size()) {
                result.append(argumentText(arguments[static_cast<std::size_t>(position) - 1]));
            } else {
                result.append(QStringView(format).mid(at, end - at));
            }
            at = end;
            continue;
        }
        if (const qsizetype length = sequentialMarkerLength(format, at)) {
            if (nextSequential < arguments.size()) {
                result.append(argumentText(arguments[nextSequential]));
            } else {
                result.append(QStringView(format).mid(at, length));
            }
            ++nextSequential;
            at += length;
            continue;
        }
        result.append(c);
        ++at;
    }
    return result;
}

} // namespace corvane
