#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QVariantMap>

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
    // The bubble of someone else's message.
    Q_PROPERTY(QColor otherBubble READ otherBubble NOTIFY changed)
    // The quote block of a reply inside the user's own (accent) bubble.
    Q_PROPERTY(QColor ownQuoteFill READ ownQuoteFill CONSTANT)
    Q_PROPERTY(QColor ownQuoteBar READ ownQuoteBar CONSTANT)
    Q_PROPERTY(QColor ownQuoteText READ ownQuoteText CONSTANT)
    // Text between the title and the secondary level (a row's subtitle,
    // a sheet's explanation), and the hint inside an empty field.
    Q_PROPERTY(QColor bodyText READ bodyText NOTIFY changed)
    Q_PROPERTY(QColor placeholderText READ placeholderText NOTIFY changed)
    // The outline of a field or card, and the stronger one of a control
    // (a check box, a chip, a track).
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor controlBorder READ controlBorder NOTIFY changed)
    // A rule or edge of a few percent over whatever lies below.
    Q_PROPERTY(QColor hairline READ hairline NOTIFY changed)
    // The top edge of the bottom tab bar.
    Q_PROPERTY(QColor barEdge READ barEdge NOTIFY changed)
    // A title or pinned bar that is opaque (the tab bar lets the list
    // show through).
    Q_PROPERTY(QColor headerBackground READ headerBackground NOTIFY changed)
    // Behind the cards of a settings-like page.
    Q_PROPERTY(QColor groupedBackground READ groupedBackground NOTIFY changed)
    // The card colour fully transparent: the far end of a fade out of a card.
    Q_PROPERTY(QColor cardClear READ cardClear NOTIFY changed)
    // Under the pointer and under a press, over any fill.
    Q_PROPERTY(QColor hoverTint READ hoverTint NOTIFY changed)
    Q_PROPERTY(QColor pressTint READ pressTint NOTIFY changed)
    // The window buttons of the title bar.
    Q_PROPERTY(QColor titleBarIcon READ titleBarIcon NOTIFY changed)
    Q_PROPERTY(QColor titleBarIconHovered READ titleBarIconHovered NOTIFY changed)
    // What the controls' own shadows are drawn with.
    Q_PROPERTY(QColor controlShadow READ controlShadow NOTIFY changed)
    // The rail's and tab bar's icons and labels of the tabs not shown.
    Q_PROPERTY(QColor navUnselected READ navUnselected NOTIFY changed)
    // Pale panels behind an icon or a notice of one kind, and the border
    // of a chosen (accent) card.
    Q_PROPERTY(QColor accentTint READ accentTint NOTIFY changed)
    Q_PROPERTY(QColor accentTintStrong READ accentTintStrong NOTIFY changed)
    Q_PROPERTY(QColor accentBorder READ accentBorder NOTIFY changed)
    Q_PROPERTY(QColor dangerTint READ dangerTint NOTIFY changed)
    Q_PROPERTY(QColor warningTint READ warningTint NOTIFY changed)
    Q_PROPERTY(QColor successTint READ successTint NOTIFY changed)
    Q_PROPERTY(QColor violetTint READ violetTint NOTIFY changed)
    // Pale text beside white on the accent card.
    Q_PROPERTY(QColor onAccentMuted READ onAccentMuted CONSTANT)
    // Orange text on a pale panel (a notice, a tag).
    Q_PROPERTY(QColor warningText READ warningText NOTIFY changed)
    // A card in the accent colour that carries light text (the wallet's
    // balance): a darker blue in the dark theme.
    Q_PROPERTY(QColor accentCard READ accentCard NOTIFY changed)
    // States and kinds, the same in both themes: done or online, a warning
    // or a pending state, and the hues of icons that tell kinds apart.
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor violet READ violet CONSTANT)
    Q_PROPERTY(QColor teal READ teal CONSTANT)
    Q_PROPERTY(QColor pink READ pink CONSTANT)
    // The accent, a warning, a danger and the violet hue laid thinly over a
    // surface (a chosen row, a badge's panel, a warning border).
    Q_PROPERTY(QColor accentSoft READ accentSoft CONSTANT)
    Q_PROPERTY(QColor accentMedium READ accentMedium CONSTANT)
    Q_PROPERTY(QColor warningSoft READ warningSoft CONSTANT)
    Q_PROPERTY(QColor dangerSoft READ dangerSoft CONSTANT)
    Q_PROPERTY(QColor violetSoft READ violetSoft CONSTANT)
    // The blue of the chat's own marks: links in messages, the own voice
    // bubble, the bar of a pinned message.
    Q_PROPERTY(QColor messageAccent READ messageAccent CONSTANT)
    // The sheet of a file's icon, by the kind of file (pdf, archive, audio,
    // photo, video, richText, table, slides, app, document): fixed hues that
    // tell the kinds apart at a glance.
    Q_PROPERTY(QVariantMap fileKindFills READ fileKindFills CONSTANT)
    // A red packet's brand colours: its gold seal and its pale text on red.
    Q_PROPERTY(QColor redPacketGold READ redPacketGold CONSTANT)
    Q_PROPERTY(QColor redPacketText READ redPacketText CONSTANT)
    // The call and meeting screens are dark in both themes: their stage,
    // the surface of a video tile, their panels and the controls on them.
    Q_PROPERTY(QColor stageBackground READ stageBackground CONSTANT)
    Q_PROPERTY(QColor stageSurface READ stageSurface CONSTANT)
    Q_PROPERTY(QColor stagePanel READ stagePanel CONSTANT)
    Q_PROPERTY(QColor stageControl READ stageControl CONSTANT)
    Q_PROPERTY(QColor stageControlPressed READ stageControlPressed CONSTANT)
    Q_PROPERTY(QColor stageControlStrong READ stageControlStrong CONSTANT)
    // Behind a picture or video that fills the window.
    Q_PROPERTY(QColor mediaBlack READ mediaBlack CONSTANT)
    // White over pictures, video, dark stages and the accent bubble: text at
    // three levels, a border, and fills from faint to nearly opaque.
    Q_PROPERTY(QColor onMediaText READ onMediaText CONSTANT)
    Q_PROPERTY(QColor onMediaSecondaryText READ onMediaSecondaryText CONSTANT)
    Q_PROPERTY(QColor onMediaTertiaryText READ onMediaTertiaryText CONSTANT)
    Q_PROPERTY(QColor onMediaBorder READ onMediaBorder CONSTANT)
    Q_PROPERTY(QColor onMediaFill READ onMediaFill CONSTANT)
    Q_PROPERTY(QColor onMediaFillRaised READ onMediaFillRaised CONSTANT)
    Q_PROPERTY(QColor onMediaFillPressed READ onMediaFillPressed CONSTANT)
    Q_PROPERTY(QColor onMediaFillStrong READ onMediaFillStrong CONSTANT)
    Q_PROPERTY(QColor onMediaSolid READ onMediaSolid CONSTANT)
    // Black over what lies below: a shadow, a dialog's or a picture's scrim,
    // a text's shadow on a picture, and the dark pill of a transient notice.
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    Q_PROPERTY(QColor scrim READ scrim CONSTANT)
    Q_PROPERTY(QColor scrimStrong READ scrimStrong CONSTANT)
    Q_PROPERTY(QColor textShadow READ textShadow CONSTANT)
    Q_PROPERTY(QColor toastFill READ toastFill CONSTANT)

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
    QColor pageBackground() const { return dark_ ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xED, 0xF3, 0xFF); }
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
    QColor secondaryFillPressed() const { return dark_ ? QColor(0x48, 0x48, 0x4A) : QColor(0xE0, 0xE3, 0xEA); }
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
    QColor otherBubble() const { return dark_ ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xF0, 0xF2, 0xF8); }
    // The own bubble is the accent in both themes, so the quote inside it
    // is too: light text on a darkened panel reads at 4.5:1 or better,
    // where a green or pale-blue accent on the blue bubble did not.
    QColor ownQuoteFill() const;
    QColor ownQuoteBar() const { return QColor(0xB3, 0xD9, 0xFF); }
    QColor ownQuoteText() const { return QColor(Qt::white); }

    QColor bodyText() const { return dark_ ? QColor(0xC7, 0xC7, 0xCC) : QColor(0x5A, 0x60, 0x70); }
    QColor placeholderText() const { return dark_ ? QColor(0x63, 0x63, 0x66) : QColor(0xB0, 0xB4, 0xBA); }
    QColor border() const { return dark_ ? QColor(0x38, 0x38, 0x3A) : QColor(0xE0, 0xE3, 0xED); }
    QColor controlBorder() const { return dark_ ? QColor(0x5A, 0x5A, 0x5E) : QColor(0xC9, 0xCD, 0xD4); }
    QColor hairline() const { return dark_ ? rgba(0xFF, 0xFF, 0xFF, 0.06f) : rgba(0, 0, 0, 0.06f); }
    QColor barEdge() const { return dark_ ? rgba(0, 0, 0, 0.16f) : rgba(0, 0, 0, 0.30f); }
    QColor headerBackground() const { return dark_ ? QColor(0x1C, 0x1C, 0x1E) : QColor(Qt::white); }
    QColor groupedBackground() const { return dark_ ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xF3, 0xF5, 0xFA); }
    QColor cardClear() const {
        QColor c = card();
        c.setAlphaF(0.0f);
        return c;
    }
    QColor hoverTint() const { return dark_ ? rgba(0xFF, 0xFF, 0xFF, 0.08f) : rgba(0x8A, 0x9C, 0xC0, 0.08f); }
    QColor pressTint() const { return dark_ ? rgba(0xFF, 0xFF, 0xFF, 0.12f) : rgba(0x8A, 0x9C, 0xC0, 0.12f); }
    QColor titleBarIcon() const { return dark_ ? rgba(0xFF, 0xFF, 0xFF, 0.70f) : rgba(0, 0, 0, 0.54f); }
    QColor titleBarIconHovered() const { return dark_ ? QColor(Qt::white) : rgba(0, 0, 0, 0.87f); }
    QColor controlShadow() const { return dark_ ? QColor(Qt::black) : QColor(0x8A, 0x9C, 0xC0); }
    QColor navUnselected() const { return dark_ ? QColor(0x63, 0x63, 0x66) : QColor(0x5A, 0x60, 0x70); }
    QColor accentTint() const { return dark_ ? QColor(0x1E, 0x2A, 0x44) : QColor(0xE8, 0xF0, 0xFF); }
    QColor accentTintStrong() const { return dark_ ? QColor(0x1A, 0x30, 0x5C) : QColor(0xBF, 0xD6, 0xFF); }
    QColor accentBorder() const { return dark_ ? QColor(0x2B, 0x4A, 0x80) : QColor(0xCF, 0xE0, 0xFF); }
    QColor dangerTint() const { return dark_ ? QColor(0x3D, 0x22, 0x26) : QColor(0xFF, 0xEC, 0xEE); }
    QColor warningTint() const { return dark_ ? QColor(0x3D, 0x30, 0x1C) : QColor(0xFF, 0xF4, 0xE5); }
    QColor successTint() const { return dark_ ? QColor(0x1C, 0x3A, 0x2A) : QColor(0xE6, 0xF7, 0xEF); }
    QColor violetTint() const { return dark_ ? QColor(0x2E, 0x28, 0x48) : QColor(0xEF, 0xEB, 0xFF); }
    QColor onAccentMuted() const { return QColor(0xDD, 0xE7, 0xFF); }
    QColor warningText() const { return dark_ ? QColor(0xFF, 0xB3, 0x47) : QColor(0xD4, 0x6B, 0x08); }
    QColor accentCard() const { return dark_ ? QColor(0x23, 0x40, 0x7A) : accent(); }
    QColor success() const { return QColor(0x2B, 0xB6, 0x73); }
    QColor warning() const { return QColor(0xFF, 0x98, 0x00); }
    QColor violet() const { return QColor(0x7B, 0x61, 0xFF); }
    QColor teal() const { return QColor(0x14, 0xA3, 0xA3); }
    QColor pink() const { return QColor(0xFF, 0x5C, 0x8D); }
    QColor accentSoft() const { return rgba(0x1A, 0x6D, 0xFF, 0.12f); }
    QColor accentMedium() const { return rgba(0x1A, 0x6D, 0xFF, 0.25f); }
    QColor warningSoft() const { return rgba(0xFF, 0x98, 0x00, 0.25f); }
    QColor dangerSoft() const { return rgba(0xFF, 0x47, 0x57, 0.30f); }
    QColor violetSoft() const { return rgba(0x71, 0x70, 0xFD, 0.12f); }
    QVariantMap fileKindFills() const;
    // The sheet of one kind; a kind outside the table is drawn as a document.
    Q_INVOKABLE QColor fileKindFill(const QString& kind) const;
    QColor messageAccent() const { return QColor(0x00, 0x89, 0xFF); }
    QColor redPacketGold() const { return QColor(0xF6, 0xC4, 0x53); }
    QColor redPacketText() const { return QColor(0xFF, 0xE4, 0xB5); }
    QColor stageBackground() const { return QColor(0x0D, 0x11, 0x17); }
    QColor stageSurface() const { return QColor(0x1A, 0x1A, 0x2E); }
    QColor stagePanel() const { return QColor(0x1F, 0x21, 0x29); }
    QColor stageControl() const { return QColor(0x2C, 0x2F, 0x3A); }
    QColor stageControlPressed() const { return QColor(0x3A, 0x3D, 0x48); }
    QColor stageControlStrong() const { return QColor(0x4C, 0x4C, 0x56); }
    QColor mediaBlack() const { return QColor(Qt::black); }
    QColor onMediaText() const { return QColor(Qt::white); }
    QColor onMediaSecondaryText() const { return rgba(0xFF, 0xFF, 0xFF, 0.70f); }
    QColor onMediaTertiaryText() const { return rgba(0xFF, 0xFF, 0xFF, 0.50f); }
    QColor onMediaBorder() const { return rgba(0xFF, 0xFF, 0xFF, 0.20f); }
    QColor onMediaFill() const { return rgba(0xFF, 0xFF, 0xFF, 0.08f); }
    QColor onMediaFillRaised() const { return rgba(0xFF, 0xFF, 0xFF, 0.12f); }
    QColor onMediaFillPressed() const { return rgba(0xFF, 0xFF, 0xFF, 0.24f); }
    QColor onMediaFillStrong() const { return rgba(0xFF, 0xFF, 0xFF, 0.50f); }
    QColor onMediaSolid() const { return rgba(0xFF, 0xFF, 0xFF, 0.92f); }
    QColor shadow() const { return rgba(0, 0, 0, 0.12f); }
    QColor scrim() const { return rgba(0, 0, 0, 0.40f); }
    QColor scrimStrong() const { return rgba(0, 0, 0, 0.60f); }
    QColor textShadow() const { return rgba(0, 0, 0, 0.50f); }
    QColor toastFill() const { return rgba(0x33, 0x33, 0x33, 0.90f); }

    // Follows the system from now on (the default), or holds one mode.
    void followSystem();
    void setDarkOverride(bool dark);

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QColor rgba(int r, int g, int b, float a) {
        QColor c(r, g, b);
        c.setAlphaF(a);
        return c;
    }
    void update(bool dark);
    static bool systemIsDark();

    bool dark_ = false;
    bool followSystem_ = true;
};

}  // namespace qv::ui
