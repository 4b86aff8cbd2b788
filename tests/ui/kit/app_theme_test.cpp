// Pages draw text and marks with the theme's tokens over the theme's
// surfaces; a token that keeps its light value in the dark theme (or the
// other way round) leaves text that cannot be read. This holds the pairs that
// pages use to a minimum contrast in both themes.

#include <gtest/gtest.h>

#include <QColor>
#include <cmath>

#include "ui/kit/app_theme.h"

namespace qv::ui {
namespace {

double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The colour seen where `top` lies over the opaque `below`.
QColor over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)),
                            float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

double contrast(const QColor& text, const QColor& surface) {
    const QColor seen = over(text, surface);
    const double a = luminance(seen) + 0.05;
    const double b = luminance(surface) + 0.05;
    return a > b ? a / b : b / a;
}

class AppThemeTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { AppTheme::instance().setDarkOverride(GetParam()); }
    void TearDown() override { AppTheme::instance().followSystem(); }
};

TEST_P(AppThemeTest, TextReadsOnTheSurfacesItIsDrawnOn) {
    const AppTheme& t = AppTheme::instance();
    const struct {
        const char* what;
        QColor text;
        QColor surface;
        double least;
    } cases[] = {
        // The floors are those of the light theme as designed (its grey
        // secondary text, white on the accent); the dark one must keep them.
        {"title on card", t.titleText(), t.card(), 7.0},
        {"title on page", t.titleText(), t.groupedBackground(), 7.0},
        {"title on field", t.titleText(), t.inputFill(), 7.0},
        {"title on secondary fill", t.titleText(), t.secondaryFill(), 4.5},
        {"body on card", t.bodyText(), t.card(), 4.5},
        {"secondary on card", t.secondaryText(), t.card(), 3.0},
        {"secondary on page", t.secondaryText(), t.groupedBackground(), 2.8},
        {"placeholder on field", t.placeholderText(), t.inputFill(), 1.6},
        {"title on accent tint", t.titleText(), t.accentTint(), 7.0},
        {"warning text on warning tint", t.warningText(), t.warningTint(), 3.0},
        {"accent on card", t.accent(), t.card(), 3.0},
        {"danger on card", t.danger(), t.card(), 3.0},
        {"on accent", t.onAccent(), t.accent(), 3.0},
        {"on accent card", t.onAccent(), t.accentCard(), 4.4},
        {"on stage", t.onMediaSecondaryText(), t.stagePanel(), 4.5},
        {"border on card", t.border(), t.card(), 1.1},
        {"divider on card", t.divider(), t.card(), 1.05},
    };
    for (const auto& c : cases) {
        EXPECT_GE(contrast(c.text, c.surface), c.least) << c.what << (GetParam() ? " (dark)" : " (light)");
    }
}

// What follows the theme changes with it, and what is fixed does not.
TEST_P(AppThemeTest, SurfacesFollowTheThemeAndStagesDoNot) {
    const AppTheme& t = AppTheme::instance();
    const bool dark = GetParam();
    for (const QColor& surface : {t.card(), t.groupedBackground(), t.inputFill(), t.secondaryFill(), t.accentTint(),
                                  t.dangerTint(), t.warningTint(), t.successTint(), t.headerBackground()}) {
        EXPECT_EQ(surface.lightness() < 128, dark) << surface.name().toStdString();
    }
    EXPECT_EQ(t.stagePanel(), QColor(0x1F, 0x21, 0x29));
    EXPECT_EQ(t.onMediaText(), QColor(Qt::white));
}

// A file row names its kind by the sender's file name: a kind outside the
// table, or none, is drawn on the document's sheet, never on no colour.
TEST_P(AppThemeTest, AFileKindOutsideTheTableIsDrawnAsADocument) {
    const AppTheme& t = AppTheme::instance();
    const QColor document = t.fileKindFills().value(QStringLiteral("document")).value<QColor>();
    ASSERT_TRUE(document.isValid());
    EXPECT_EQ(t.fileKindFill(QStringLiteral("pdf")), QColor(0xE5, 0x48, 0x4D));
    for (const QString& kind : {QStringLiteral("document"), QStringLiteral("exe"), QString()}) {
        EXPECT_EQ(t.fileKindFill(kind), document) << kind.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, AppThemeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qv::ui
