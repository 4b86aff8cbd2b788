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
    // Controls: what a primary, destructive or secondary button and a
    // switch are drawn with, and what any control is drawn with while it
    // cannot be used.
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor accentPressed READ accentPressed CONSTANT)
    Q_PROPERTY(QColor dangerPressed READ dangerPressed CONSTANT)
    Q_PROPERTY(QColor secondaryFill READ secondaryFill NOTIFY changed)
    Q_PROPERTY(QColor secondaryFillPressed READ secondaryFillPressed NOTIFY changed)
    Q_PROPERTY(QColor disabledFill READ disabledFill NOTIFY changed)
    Q_PROPERTY(QColor disabledText READ disabledText NOTIFY changed)
    Q_PROPERTY(QColor switchTrackOff READ switchTrackOff NOTIFY changed)
    // Text below the title level: times, sizes, explanations.
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY changed)
    // A red mark that counts or flags something unread.
    Q_PROPERTY(QColor unreadBadge READ unreadBadge CONSTANT)
    // Markers inside a line of text ("[草稿]", "[有人@了你]").
    Q_PROPERTY(QColor markerText READ markerText CONSTANT)
    // List rows: the one opened last, a pressed one, the one under the
    // pointer and a pinned one.
    Q_PROPERTY(QColor rowSelected READ rowSelected NOTIFY changed)
    Q_PROPERTY(QColor rowPressed READ rowPressed NOTIFY changed)
    Q_PROPERTY(QColor rowHovered READ rowHovered NOTIFY changed)
    Q_PROPERTY(QColor rowPinned READ rowPinned NOTIFY changed)
    // Behind the messages of a chat.
    Q_PROPERTY(QColor chatBackground READ chatBackground NOTIFY changed)
    // The detail pane while it holds no page.
    Q_PROPERTY(QColor emptyPane READ emptyPane NOTIFY changed)
    // The panel of a centred alert (a question with its answers below it).
    Q_PROPERTY(QColor alertFill READ alertFill NOTIFY changed)
    // The quote block of a reply inside the user's own (accent) bubble.
    Q_PROPERTY(QColor ownQuoteFill READ ownQuoteFill CONSTANT)
    Q_PROPERTY(QColor ownQuoteBar READ ownQuoteBar CONSTANT)
    Q_PROPERTY(QColor ownQuoteText READ ownQuoteText CONSTANT)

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

    QColor onAccent() const { return QColor(Qt::white); }
    QColor accentPressed() const { return QColor(0x15, 0x57, 0xCC); }
    QColor dangerPressed() const { return QColor(0xD9, 0x3A, 0x48); }
    QColor secondaryFill() const { return dark_ ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xEE, 0xF0, 0xF4); }
    QColor secondaryFillPressed() const {
        return dark_ ? QColor(0x48, 0x48, 0x4A) : QColor(0xE0, 0xE3, 0xEA);
    }
    QColor disabledFill() const { return dark_ ? QColor(0x2F, 0x2F, 0x31) : QColor(0xE4, 0xE6, 0xEB); }
    QColor disabledText() const { return dark_ ? QColor(0x6C, 0x6C, 0x70) : QColor(0xA8, 0xAC, 0xB8); }
    QColor switchTrackOff() const { return dark_ ? QColor(0x48, 0x48, 0x4A) : QColor(0xC9, 0xCD, 0xD6); }
    QColor secondaryText() const { return dark_ ? QColor(0x98, 0x98, 0x9F) : QColor(0x8B, 0x90, 0xA0); }
    QColor unreadBadge() const { return QColor(0xFF, 0x52, 0x52); }
    QColor markerText() const { return QColor(0xE7, 0x4C, 0x3C); }
    QColor rowSelected() const { return dark_ ? QColor(0x2C, 0x2C, 0x2C) : QColor(0xE8, 0xE8, 0xE8); }
    QColor rowPressed() const { return dark_ ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xE5, 0xE5, 0xEA); }
    QColor rowHovered() const { return dark_ ? QColor(0x32, 0x32, 0x34) : QColor(0xF0, 0xF0, 0xF0); }
    QColor chatBackground() const { return dark_ ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xF5, 0xF6, 0xFA); }
    QColor emptyPane() const { return dark_ ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xF2, 0xF3, 0xFB); }
    QColor alertFill() const { return dark_ ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xF2, 0xF2, 0xF7); }
    QColor rowPinned() const { return dark_ ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xF7, 0xF7, 0xF7); }
    // The own bubble is the accent in both themes, so the quote inside it
    // is too: light text on a darkened panel reads at 4.5:1 or better,
    // where a green or pale-blue accent on the blue bubble did not.
    QColor ownQuoteFill() const;
    QColor ownQuoteBar() const { return QColor(0xB3, 0xD9, 0xFF); }
    QColor ownQuoteText() const { return QColor(Qt::white); }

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
