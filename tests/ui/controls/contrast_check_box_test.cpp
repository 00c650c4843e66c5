#include "ui/controls/contrast_check_box.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace corvane {
namespace {

int argc = 1;
char name[] = "contrast_check_box_test";
char* argv[] = { name, nullptr };

double luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette palette(const QColor& window, const QColor& text, const QColor& base)
{
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Button, window.lighter(110));
    return p;
}

// The best contrast the unchecked box's edge reaches against what it is drawn on, as painted.
double edgeContrast(QCheckBox& box, const QColor& background)
{
    QWidget host;
    host.setPalette(box.palette());
    host.setAutoFillBackground(true);
    QPalette fill = host.palette();
    fill.setColor(QPalette::Window, background);
    host.setPalette(fill);
    box.setParent(&host);
    box.setPalette(fill);
    box.move(10, 10);
    box.resize(box.sizeHint());
    host.resize(box.width() + 20, box.height() + 20);
    const QImage image = host.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator
        = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box).translated(box.pos());
    double best = 0;
    for (int x = indicator.left() - 1; x <= indicator.left() + 2; ++x) {
        best = std::max(best, contrast(image.pixelColor(x, indicator.center().y()), background));
    }
    box.setParent(nullptr);
    return best;
}

class ContrastCheckBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QApplication app(argc, argv);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
};

// Non-text contrast: a control's boundary needs 3:1 against what is next to it, in the light
// and the dark palette, on the window and on a settings section's faint fill.
TEST_F(ContrastCheckBoxTest, TheBoxReachesThreeToOneInBothPalettes)
{
    struct Case {
        const char* name;
        QPalette colours;
        QColor background;
    };
    const QPalette light = palette(QColor(0xef, 0xef, 0xef), Qt::black, Qt::white);
    const QPalette dark = palette(QColor(0x2b, 0x2b, 0x2e), QColor(0xec, 0xec, 0xec), QColor(0x1e, 0x1e, 0x20));
    const std::vector<Case> cases {
        { "light window", light, QColor(0xef, 0xef, 0xef) },
        { "light section", light, QColor(0xe6, 0xe6, 0xe6) },
        { "dark window", dark, QColor(0x2b, 0x2b, 0x2e) },
        { "dark section", dark, QColor(0x34, 0x34, 0x37) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContrastCheckBox box(QStringLiteral("Play sound on quit"));
        box.setPalette(c.colours);
        EXPECT_GE(edgeContrast(box, c.background), 3.0);
    }
    // What the style draws alone on a dark section, and why the box traces itself again.
    QCheckBox plain(QStringLiteral("Play sound on quit"));
    plain.setPalette(dark);
    EXPECT_LT(edgeContrast(plain, QColor(0x34, 0x34, 0x37)), 3.0);
}

} // namespace
} // namespace corvane
