/*
 * Holds the state of the one toast, which views read through properties. show() closes what is
 * showing, fills in the new toast and starts a timer that ends in dismiss(), as does the loss of
 * the overlay.
 */
#include "ui/kit/app_toast.h"

#include <QJSEngine>

namespace qv::ui {

AppToast& AppToast::instance() {
    static AppToast* toast = new AppToast(nullptr);  // lives for the process
    return *toast;
}

AppToast* AppToast::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would own the object and delete it while instance() still hands
    // it out.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

AppToast::AppToast(QObject* parent) : QObject(parent) {}

void AppToast::setOverlayAvailable(bool available) {
    if (available == overlayAvailable_) {
        return;
    }
    overlayAvailable_ = available;
    if (!available) {
        dismiss();
    }
    Q_EMIT overlayAvailableChanged();
}

void AppToast::show(const QString& message, Type type) {
    // Also cancels the old timer, which could otherwise close the new toast early.
    dismiss();
    if (!overlayAvailable_) {
        return;
    }
    showing_ = true;
    message_ = message;
    type_ = type;
    ++generation_;
    timer_ = Clock::instance().singleShot(kDurationMs, [this] { dismiss(); });
    Q_EMIT changed();
}

void AppToast::dismiss() {
    timer_.cancel();
    if (!showing_) {
        return;
    }
    showing_ = false;
    Q_EMIT changed();
}

// If toast 3 is replaced by toast 4 during its exit animation, the late call with 3 leaves 4
// showing.
void AppToast::dismissIfCurrent(int generation) {
    if (generation == generation_) {
        dismiss();
    }
}

QColor AppToast::iconColor(Type type) {
    switch (type) {
        case Info:
            return QColor(0x1A, 0x6D, 0xFF);
        case Success:
            return QColor(0x2D, 0xC6, 0x53);
        case Warning:
            return QColor(0xF5, 0xA6, 0x23);
        case Error:
            return QColor(0xFF, 0x47, 0x57);
    }
    // Reached by a value outside the enum, which is coloured as Info.
    return QColor(0x1A, 0x6D, 0xFF);
}

QString AppToast::typeText(Type type) {
    switch (type) {
        case Info:
            return QStringLiteral("AppToastType.info");
        case Success:
            return QStringLiteral("AppToastType.success");
        case Warning:
            return QStringLiteral("AppToastType.warning");
        case Error:
            return QStringLiteral("AppToastType.error");
    }
    return QStringLiteral("AppToastType.info");
}

}  // namespace qv::ui
