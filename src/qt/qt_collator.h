#pragma once

#include "ports/collator.h"

#include <QCollator>
#include <QLocale>

namespace corvane {

// Orders names with QCollator, ignoring case, in the user's locale; finds text by Unicode case
// folding. Invalid UTF-8 is read with replacement characters. An empty needle is contained in
// every text. Like QCollator, one instance serves one thread at a time.
class QtCollator final : public Collator {
public:
    QtCollator();
    explicit QtCollator(const QLocale& locale);

    [[nodiscard]] int compare(std::string_view a, std::string_view b) const override;
    [[nodiscard]] bool contains(std::string_view text, std::string_view needle) const override;

private:
    QCollator collator_;
};

} // namespace corvane
