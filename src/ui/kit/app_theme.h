#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

// The two main themes and the two control themes of the application; the
// active pair follows the system's light or dark setting while the program
// runs. Colours only: the views animate the switch over 200 ms.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor titleText READ titleText NOTIFY changed)
    Q_PROPERTY(QColor inputFill READ inputFill NOTIFY changed)
    Q_PROPERTY(QColor barBackground READ barBackground NOTIFY changed)
    Q_PROPERTY(QColor tabLabel READ tabLabel NOTIFY changed)
    Q_PROPERTY(QColor splash READ splash CONSTANT)
    Q_PROPERTY(QColor highlight READ highlight CONSTANT)
    Q_PROPERTY(int switchDurationMs READ switchDurationMs CONSTANT)

public:
    static AppTheme& instance();
    static AppTheme* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the process's instance
    // through create() instead of making its own.
    explicit AppTheme(QObject* parent);

    bool dark() const { return dark_; }
    QColor accent() const { return QColor(0x1A, 0x6D, 0xFF); }
    // Actions that destroy or end something (delete, leave, log out).
    QColor danger() const { return QColor(0xFF, 0x47, 0x57); }
    QColor pageBackground() const {
        return dark_ ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xED, 0xF3, 0xFF);
    }
    QColor card() const { return dark_ ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xFF, 0xFF, 0xFF); }
    QColor divider() const { return dark_ ? QColor(0x38, 0x38, 0x3A) : QColor(0xF0, 0xF1, 0xF5); }
    QColor titleText() const { return dark_ ? QColor(0xF2, 0xF2, 0xF7) : QColor(0x1C, 0x1E, 0x2B); }
    QColor inputFill() const { return dark_ ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xF5, 0xF6, 0xFA); }
    QColor barBackground() const;
    QColor tabLabel() const { return dark_ ? QColor(0x63, 0x63, 0x66) : QColor(0x8B, 0x90, 0xA0); }
    QColor splash() const;
    QColor highlight() const;
    int switchDurationMs() const { return 200; }

    // Follows the system from now on (the default), or holds one mode.
    void followSystem();
    void setDarkOverride(bool dark);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update(bool dark);
    static bool systemIsDark();

    bool dark_ = false;
    bool followSystem_ = true;
};

}  // namespace qv::ui
