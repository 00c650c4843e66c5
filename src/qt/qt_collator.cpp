#include "qt/qt_collator.h"

#include <QString>

namespace corvane {

namespace {

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QtCollator::QtCollator()
    : QtCollator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale())
{
    // Under the C locale (LANG unset, as in many service sessions) Qt compares code points, which
    // puts every accented name after 'z'; the root collation order is what such a user expects.
}

QtCollator::QtCollator(const QLocale& locale)
    : collator_(locale)
{
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

int QtCollator::compare(std::string_view a, std::string_view b) const
{
    return collator_.compare(fromUtf8(a), fromUtf8(b));
}

bool QtCollator::contains(std::string_view text, std::string_view needle) const
{
    return fromUtf8(text).contains(fromUtf8(needle), Qt::CaseInsensitive);
}

} // namespace corvane
