#include "qt/qt_key_combination.h"
#include "shortcuts/carbon_keys.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace carbon_modifiers;

struct QtKeyCase {
    QKeyCombination qt;
    std::optional<KeyCombination> expected;
};

TEST(QtKeyCombinationTest, KeyPressesBecomePositionsWithTheirModifiers)
{
    const QtKeyCase cases[] = {
        { QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Q), KeyCombination { 12, control | option } },
        { QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_A), KeyCombination { 0, command | shift } },
        { QKeyCombination(Qt::ControlModifier, Qt::Key_0), KeyCombination { 29, control } },
        { QKeyCombination(Qt::ControlModifier, Qt::Key_Space), KeyCombination { 49, control } },
        { QKeyCombination(Qt::Key_F1), KeyCombination { 122, 0 } },
        { QKeyCombination(Qt::Key_F20), KeyCombination { 90, 0 } },
        { QKeyCombination(Qt::AltModifier, Qt::Key_Left), KeyCombination { 123, option } },
        { QKeyCombination(Qt::AltModifier, Qt::Key_PageDown), KeyCombination { 121, option } },
        { QKeyCombination(Qt::ControlModifier, Qt::Key_Delete), KeyCombination { 117, control } },
        { QKeyCombination(Qt::ControlModifier, Qt::Key_Return), KeyCombination { 36, control } },
        { QKeyCombination(Qt::ControlModifier, Qt::Key_Enter), KeyCombination { 76, control } },
        // Shift's characters are the keys that type them; Shift+Tab is Backtab.
        { QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Exclam),
            KeyCombination { 18, control | shift } },
        { QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Question),
            KeyCombination { 44, control | shift } },
        { QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, Qt::Key_Backtab),
            KeyCombination { 48, option | shift } },
        // The keypad is its own keys.
        { QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_5), KeyCombination { 87, control } },
        { QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus), KeyCombination { 69, control } },
        // A modifier alone, and keys the stored form has no position for.
        { QKeyCombination(Qt::ControlModifier, Qt::Key_Control), std::nullopt },
        { QKeyCombination(Qt::Key_Menu), std::nullopt },
        { QKeyCombination(Qt::ControlModifier, Qt::Key_Eacute), std::nullopt },
    };
    for (const QtKeyCase& c : cases) {
        EXPECT_EQ(keyCombinationFromQt(c.qt), c.expected) << c.qt.toCombined();
    }
}

TEST(QtKeyCombinationTest, EveryKeyOfTheTableRoundTripsThroughQt)
{
    for (const CarbonKey& key : carbonKeys()) {
        for (const std::int64_t mods : { control | option, command, shift | control }) {
            const KeyCombination combination { key.carbonKeyCode, mods };
            const auto qt = qtKeyCombination(combination);
            ASSERT_TRUE(qt) << key.name;
            EXPECT_EQ(keyCombinationFromQt(*qt), combination) << key.name;
        }
    }
    EXPECT_EQ(qtKeyCombination({ 10, control }), std::nullopt);
    EXPECT_EQ(qtKeyCombination({ 12, command | option })->toCombined(),
        QKeyCombination(Qt::MetaModifier | Qt::AltModifier, Qt::Key_Q).toCombined());
}

} // namespace
} // namespace corvane
