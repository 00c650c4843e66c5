#include "ui/controls/symbol_icon.h"

#include <QApplication>
#include <cstdlib>
#include <gtest/gtest.h>

namespace corvane {
namespace {

int argc = 1;
char name[] = "symbol_icon_test";
char* argv[] = { name, nullptr };

class SymbolIconTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { static QApplication app(argc, argv); }
};

// Counts pixels by colour: the tint must reach every painted pixel, nothing else.
struct Coverage {
    int painted = 0;
    int offTint = 0;
};

Coverage coverage(const QImage& image, const QColor& tint)
{
    Coverage result;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 0) {
                continue;
            }
            ++result.painted;
            // Antialiased edges round their colour through premultiplication; judge the solid part.
            const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
            if (pixel.alpha() >= 192
                && !(near(pixel.red(), tint.red()) && near(pixel.green(), tint.green())
                    && near(pixel.blue(), tint.blue()))) {
                ++result.offTint;
            }
        }
    }
    return result;
}

TEST_F(SymbolIconTest, RendersInTheTintAtTheDevicePixelRatio)
{
    const QColor tint(0x30, 0xB0, 0xC7);
    for (const qreal ratio : { 1.0, 2.0 }) {
        const QPixmap pixmap = symbolPixmap(QStringLiteral("magnifyingglass"), tint, QSize(16, 16), ratio);
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), QSize(16, 16) * ratio) << ratio;
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), ratio);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        const Coverage c = coverage(image, tint);
        EXPECT_GT(c.painted, 10) << ratio;
        EXPECT_EQ(c.offTint, 0) << ratio;
    }
}

TEST_F(SymbolIconTest, AnUnknownNameGivesNothing)
{
    EXPECT_TRUE(symbolIcon(QStringLiteral("no.such.symbol"), Qt::black).isNull());
    EXPECT_TRUE(symbolPixmap(QStringLiteral("no.such.symbol"), Qt::black, QSize(16, 16), 1.0).isNull());
    EXPECT_FALSE(symbolIcon(QStringLiteral("magnifyingglass"), Qt::black).isNull());
}

} // namespace
} // namespace corvane
