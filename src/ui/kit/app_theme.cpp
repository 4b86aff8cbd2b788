/*
 * Keeps one dark flag from which the theme-dependent colours are worked out at each read, so
 * switching themes means flipping the flag and emitting changed(). After construction the flag is
 * written only in update(), reached from followSystem(), setDarkOverride() and the event filter.
 */
#include "ui/kit/app_theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

namespace qv::ui {

AppTheme& AppTheme::instance() {
    static AppTheme* theme = new AppTheme(nullptr);  // lives for the process
    return *theme;
}

AppTheme* AppTheme::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

AppTheme::AppTheme(QObject* parent) : QObject(parent) {
    dark_ = systemIsDark();
    // The first instance() call should come after the application object exists: without it the
    // theme starts light and no filter is installed to notice later palette changes.
    if (qApp) {
        qApp->installEventFilter(this);
    }
}

QColor AppTheme::barBackground() const {
    QColor c = dark_ ? QColor(0x2C, 0x2C, 0x2E) : QColor(Qt::white);
    c.setAlphaF(0.94f);
    return c;
}

QColor AppTheme::splash() const {
    QColor c = accent();
    c.setAlphaF(0.06f);
    return c;
}

QColor AppTheme::highlight() const {
    QColor c = accent();
    c.setAlphaF(0.04f);
    return c;
}

QColor AppTheme::ownQuoteFill() const {
    // Over the accent (26, 109, 255) this leaves 78% of each channel, about (20, 85, 199).
    QColor c(Qt::black);
    c.setAlphaF(0.22f);
    return c;
}

QVariantMap AppTheme::fileKindFills() const {
    return {
        {QStringLiteral("pdf"), QColor(0xE5, 0x48, 0x4D)},   {QStringLiteral("archive"), QColor(0xE8, 0xA3, 0x17)},
        {QStringLiteral("audio"), QColor(0x8E, 0x5C, 0xF7)}, {QStringLiteral("photo"), QColor(0x22, 0xB0, 0x7D)},
        {QStringLiteral("video"), QColor(0xFF, 0x7A, 0x45)}, {QStringLiteral("richText"), QColor(0x2F, 0x6B, 0xFF)},
        {QStringLiteral("table"), QColor(0x1E, 0x9E, 0x57)}, {QStringLiteral("slides"), QColor(0xF0, 0x60, 0x2B)},
        {QStringLiteral("app"), QColor(0x5B, 0x64, 0x75)},   {QStringLiteral("document"), QColor(0x7D, 0x85, 0x97)},
    };
}

QColor AppTheme::fileKindFill(const QString& kind) const {
    const QVariantMap fills = fileKindFills();
    return fills.value(kind, fills.value(QStringLiteral("document"))).value<QColor>();
}

// Lightness runs from 0 to 255, so 128 splits it in half: a window colour of #202020 has 32 and
// counts as dark.
bool AppTheme::systemIsDark() {
    // Qt 6.4 names no colour scheme; a dark system palette gives a dark
    // window colour.
    return qGuiApp && QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void AppTheme::followSystem() {
    followSystem_ = true;
    // The system is asked again because palette changes were ignored while an override held.
    update(systemIsDark());
}

void AppTheme::setDarkOverride(bool dark) {
    followSystem_ = false;
    update(dark);
}

void AppTheme::update(bool dark) {
    if (dark == dark_) {
        return;
    }
    dark_ = dark;
    Q_EMIT changed();
}

bool AppTheme::eventFilter(QObject* watched, QEvent* event) {
    // A filter on the application object sees the events of other objects too, hence the check of
    // the receiver. The event is then passed on, not consumed.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && followSystem_) {
        update(systemIsDark());
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace qv::ui
