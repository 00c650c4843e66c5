#include "qt/qt_collator.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvane {
namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(QtCollatorTest, OrdersIgnoringCaseInTheCurrentLocale)
{
    const QtCollator collator;
    std::vector<std::string> names { "beta", "Alpha", "gamma", "Beta2" };
    std::sort(names.begin(), names.end(),
        [&](const std::string& a, const std::string& b) { return collator.compare(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<std::string> { "Alpha", "beta", "Beta2", "gamma" }));
    EXPECT_EQ(collator.compare("SAFARI", "safari"), 0);
}

TEST(QtCollatorTest, UnderTheCLocaleAccentedNamesStayWithTheirLetter)
{
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    const QtCollator collator;
    QLocale::setDefault(saved);
    EXPECT_LT(collator.compare("\xc3\x89mile", "Zoe"), 0); // "Émile" before "Zoe", not after 'z'
    EXPECT_EQ(collator.compare("SAFARI", "safari"), 0);
}

TEST(QtCollatorTest, ComparesAccentsAndCasesLikeALanguage)
{
    const QtCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        { "Alpha", "beta", -1 },
        { "beta", "Alpha", 1 },
        { "Alpha", "alpha", 0 },
        { "\xc3\x89mile", "Emma", -1 }, // "Émile": the accent does not push it past "Emma"
        { "ecole",
            "\xc3\xa9"
            "cole",
            -1 }, // same letters: the unaccented one first
        { "\xc3\xa9"
          "cole",
            "Edam", -1 },
        { "Zo\xc3\xab", "zoe", 1 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(collator.compare(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(QtCollatorTest, ContainsFoldsCase)
{
    const QtCollator collator;
    struct Case {
        const char* text;
        const char* needle;
        bool expected;
    };
    const Case cases[] = {
        { "Firefox", "fire", true },
        { "Firefox", "FOX", true },
        { "Firefox", "fox ", false },
        { "Google Chrome", " ", true },
        { "Firefox", " ", false },
        { "\xc3\x89"
          "COLE",
            "\xc3\xa9"
            "cole",
            true }, // ÉCOLE / école
        { "\xce\xa3\xce\x8a\xce\xa3\xce\xa5\xce\xa6\xce\x9f\xce\xa3", // ΣΊΣΥΦΟΣ
            "\xcf\x83\xce\xaf\xcf\x83\xcf\x85\xcf\x86\xce\xbf\xcf\x82", // σίσυφος, final sigma
            true },
        { "ecole",
            "\xc3\xa9"
            "cole",
            false }, // case folding, not accent folding
        { "Safari", "", true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(collator.contains(c.text, c.needle), c.expected) << c.text << " / " << c.needle;
    }
}

TEST(QtCollatorTest, InvalidUtf8IsReadWithReplacementCharacters)
{
    const QtCollator collator;
    const std::string broken = "Fire\xff\xc3";
    EXPECT_TRUE(collator.contains(broken, "fire"));
    EXPECT_FALSE(collator.contains(broken, "fox"));
    EXPECT_EQ(collator.compare(broken, broken), 0);
    EXPECT_LT(collator.compare("Alpha", broken), 0);
    EXPECT_TRUE(collator.contains(std::string_view("a\0b", 3), std::string_view("\0B", 2)));
}

} // namespace
} // namespace corvane
