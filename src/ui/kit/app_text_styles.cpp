/*
 * Builds the program's fonts from design sizes and one shared text scale. The style getters go
 * through font() to fontAtScale(), which makes a new QFont on each call, so a changed scale needs
 * no cache cleared. setTextScale() emits changed(), on which QML reads the properties again;
 * AppTextSizes passes that signal on and takes its numbers from the same fonts, so both round
 * alike.
 */
#include "ui/kit/app_text_styles.h"

#include <QColor>
#include <QJSEngine>
#include <cmath>

namespace qv::ui {
AppTextStyles& AppTextStyles::instance() {
    static AppTextStyles* styles = new AppTextStyles(nullptr);  // lives for the process
    return *styles;
}

AppTextStyles* AppTextStyles::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would take ownership of the singleton and delete it on shutdown,
    // while instance() still hands it out.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

AppTextStyles::AppTextStyles(QObject* parent) : QObject(parent) {}

void AppTextStyles::setTextScale(double scale) {
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (scale == textScale_ || !(scale > 0)) {
        return;
    }
    textScale_ = scale;
    Q_EMIT changed();
}

AppTextSizes::AppTextSizes(QObject* parent) : QObject(parent) {
    connect(&AppTextStyles::instance(), &AppTextStyles::changed, this, &AppTextSizes::changed);
}

int AppTextSizes::scaled(double designSize) { return AppTextStyles::instance().font(designSize).pixelSize(); }

QStringList AppTextStyles::fontFamilyFallback() {
    return {
        QStringLiteral("PingFang SC"),      QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Microsoft YaHei"),
        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Segoe UI Emoji"),     QStringLiteral("Apple Color Emoji"),
        QStringLiteral("Noto Color Emoji"), QStringLiteral("Segoe UI"),           QStringLiteral("sans-serif")};
}

QFont AppTextStyles::applicationFont(const QFont& platformDefault) {
    QFont f = platformDefault;
    // Replaces the families alone; size and other attributes stay the platform's.
    f.setFamilies(QStringList{QString::fromLatin1(kThemeFont)} + fontFamilyFallback());
    return f;
}

QFont AppTextStyles::font(double designSize, int weight, double letterSpacing) const {
    return fontAtScale(designSize, textScale_, weight, letterSpacing);
}

// The product is rounded to whole pixels: 15 at scale 1.25 is 18.75 and gives 19. A result below 1
// is raised to 1, since Qt rejects a pixel size of zero or less, and a scale that is not positive
// counts as 1.
QFont AppTextStyles::fontAtScale(double designSize, double scale, int weight, double letterSpacing) const {
    QFont f;
    f.setFamilies(QStringList{QString::fromLatin1(kThemeFont)} + fontFamilyFallback());
    // The font factor of the screen scaling is 1: design units are logical
    // pixels, then the text scale applies.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(designSize * (scale > 0 ? scale : 1.0)))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    if (letterSpacing != 0) {
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    }
    return f;
}

QVariantMap AppTextStyles::lineHeights() {
    return {{QStringLiteral("caption22"), 1.35},    {QStringLiteral("small26"), 1.4},
            {QStringLiteral("body28"), 1.45},       {QStringLiteral("body30"), 1.45},
            {QStringLiteral("bodyMedium30"), 1.45}, {QStringLiteral("bodyMedium32"), 1.35},
            {QStringLiteral("title32"), 1.3},       {QStringLiteral("title34"), 1.35},
            {QStringLiteral("headline44"), 1.3},    {QStringLiteral("headline48"), 1.28}};
}

}  // namespace qv::ui
