#pragma once

#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

// The text-style family: sizes 11 to 24 design units (the number in a name is
// twice the size), each with its weight, letter spacing and line height, the
// theme's font first and the fallback list after it. Sizes follow the text
// scale the active root view sets (the stored font scale in the root view,
// 1.0 elsewhere).
class AppTextStyles : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY changed)
    Q_PROPERTY(QStringList fontFamilyFallback READ fontFamilyFallback CONSTANT)
    Q_PROPERTY(QFont caption22 READ caption22 NOTIFY changed)
    Q_PROPERTY(QFont small26 READ small26 NOTIFY changed)
    Q_PROPERTY(QFont body28 READ body28 NOTIFY changed)
    Q_PROPERTY(QFont body30 READ body30 NOTIFY changed)
    Q_PROPERTY(QFont bodyMedium30 READ bodyMedium30 NOTIFY changed)
    Q_PROPERTY(QFont bodyMedium32 READ bodyMedium32 NOTIFY changed)
    Q_PROPERTY(QFont title32 READ title32 NOTIFY changed)
    Q_PROPERTY(QFont title34 READ title34 NOTIFY changed)
    Q_PROPERTY(QFont headline44 READ headline44 NOTIFY changed)
    Q_PROPERTY(QFont headline48 READ headline48 NOTIFY changed)
    // Proportional line heights by style name ("body30": 1.45).
    Q_PROPERTY(QVariantMap lineHeights READ lineHeights CONSTANT)

public:
    static constexpr auto kThemeFont = "Microsoft YaHei UI";

    static AppTextStyles& instance();
    static AppTextStyles* create(QQmlEngine*, QJSEngine*);

    // Not default-constructible, so that QML takes the process's instance
    // through create() instead of making its own.
    explicit AppTextStyles(QObject* parent);

    double textScale() const { return textScale_; }
    void setTextScale(double scale);
    // The CJK fonts, then the colour emoji fonts ahead of the generic ones:
    // a generic font that has a plain outline of an emoji would otherwise
    // draw it in one colour.
    static QStringList fontFamilyFallback();
    // The program's default font: the theme's font with the fallback list,
    // at the platform's default size.
    static QFont applicationFont(const QFont& platformDefault);

    // Any font of the family at a design size and weight.
    Q_INVOKABLE QFont font(double designSize, int weight = 400, double letterSpacing = 0) const;
    // The same at a given text scale instead of the one in force: a preview
    // of a scale that the root view has not taken up (yet).
    Q_INVOKABLE QFont fontAtScale(double designSize, double scale, int weight = 400, double letterSpacing = 0) const;

    QFont caption22() const { return font(11, 400); }
    QFont small26() const { return font(13, 400); }
    QFont body28() const { return font(14, 400); }
    QFont body30() const { return font(15, 400); }
    QFont bodyMedium30() const { return font(15, 500); }
    QFont bodyMedium32() const { return font(16, 500); }
    QFont title32() const { return font(16, 600); }
    QFont title34() const { return font(17, 600); }
    QFont headline44() const { return font(22, 700, -0.3); }
    QFont headline48() const { return font(24, 700, -0.4); }
    static QVariantMap lineHeights();

Q_SIGNALS:
    void changed();

private:
    double textScale_ = 1.0;
};

// Text sizes by role as pixel sizes, for a Text that sets its size alone
// (font.pixelSize) and keeps its own weight: the same design sizes and names
// as the text styles (the number is twice the design size), and like them
// they follow the text scale.
class AppTextSizes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int caption22 READ caption22 NOTIFY changed)
    Q_PROPERTY(int caption24 READ caption24 NOTIFY changed)
    Q_PROPERTY(int small26 READ small26 NOTIFY changed)
    Q_PROPERTY(int body28 READ body28 NOTIFY changed)
    Q_PROPERTY(int body30 READ body30 NOTIFY changed)
    Q_PROPERTY(int body32 READ body32 NOTIFY changed)
    Q_PROPERTY(int title34 READ title34 NOTIFY changed)
    Q_PROPERTY(int title36 READ title36 NOTIFY changed)
    Q_PROPERTY(int title40 READ title40 NOTIFY changed)
    Q_PROPERTY(int headline44 READ headline44 NOTIFY changed)
    Q_PROPERTY(int headline48 READ headline48 NOTIFY changed)
    Q_PROPERTY(int display52 READ display52 NOTIFY changed)
    Q_PROPERTY(int display56 READ display56 NOTIFY changed)
    Q_PROPERTY(int display60 READ display60 NOTIFY changed)
    Q_PROPERTY(int display64 READ display64 NOTIFY changed)
    Q_PROPERTY(int display72 READ display72 NOTIFY changed)
    Q_PROPERTY(int display80 READ display80 NOTIFY changed)
    Q_PROPERTY(int display96 READ display96 NOTIFY changed)

public:
    explicit AppTextSizes(QObject* parent = nullptr);

    // A design size at the current text scale, rounded as the styles round.
    static int scaled(double designSize);

    int caption22() const { return scaled(11); }
    int caption24() const { return scaled(12); }
    int small26() const { return scaled(13); }
    int body28() const { return scaled(14); }
    int body30() const { return scaled(15); }
    int body32() const { return scaled(16); }
    int title34() const { return scaled(17); }
    int title36() const { return scaled(18); }
    int title40() const { return scaled(20); }
    int headline44() const { return scaled(22); }
    int headline48() const { return scaled(24); }
    int display52() const { return scaled(26); }
    int display56() const { return scaled(28); }
    int display60() const { return scaled(30); }
    int display64() const { return scaled(32); }
    int display72() const { return scaled(36); }
    int display80() const { return scaled(40); }
    int display96() const { return scaled(48); }

Q_SIGNALS:
    void changed();
};

// Text sizes that stay as they are at every text scale, in pixels: the marks
// below the smallest text style (badge counts and labels inside shapes of a
// fixed size) and symbols or emoji drawn as icons, whose boxes do not grow
// with the text. The number is the size.
class AppFixedText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int mark8 MEMBER mark8 CONSTANT)
    Q_PROPERTY(int mark9 MEMBER mark9 CONSTANT)
    Q_PROPERTY(int mark10 MEMBER mark10 CONSTANT)
    Q_PROPERTY(int glyph9 MEMBER glyph9 CONSTANT)
    Q_PROPERTY(int glyph11 MEMBER glyph11 CONSTANT)
    Q_PROPERTY(int glyph12 MEMBER glyph12 CONSTANT)
    Q_PROPERTY(int glyph13 MEMBER glyph13 CONSTANT)
    Q_PROPERTY(int glyph14 MEMBER glyph14 CONSTANT)
    Q_PROPERTY(int glyph15 MEMBER glyph15 CONSTANT)
    Q_PROPERTY(int glyph16 MEMBER glyph16 CONSTANT)
    Q_PROPERTY(int glyph17 MEMBER glyph17 CONSTANT)
    Q_PROPERTY(int glyph18 MEMBER glyph18 CONSTANT)
    Q_PROPERTY(int glyph20 MEMBER glyph20 CONSTANT)
    Q_PROPERTY(int glyph22 MEMBER glyph22 CONSTANT)
    Q_PROPERTY(int glyph24 MEMBER glyph24 CONSTANT)
    Q_PROPERTY(int glyph26 MEMBER glyph26 CONSTANT)
    Q_PROPERTY(int glyph28 MEMBER glyph28 CONSTANT)
    Q_PROPERTY(int glyph30 MEMBER glyph30 CONSTANT)
    Q_PROPERTY(int glyph32 MEMBER glyph32 CONSTANT)
    Q_PROPERTY(int glyph36 MEMBER glyph36 CONSTANT)
    Q_PROPERTY(int glyph40 MEMBER glyph40 CONSTANT)
    Q_PROPERTY(int glyph48 MEMBER glyph48 CONSTANT)
    Q_PROPERTY(int glyph64 MEMBER glyph64 CONSTANT)
    Q_PROPERTY(int glyph90 MEMBER glyph90 CONSTANT)
    // An emoji in the sticker panel's grid, and a die there (a touch larger),
    // sized to their cells.
    Q_PROPERTY(int emojiCell MEMBER emojiCell CONSTANT)
    Q_PROPERTY(int diceCell MEMBER diceCell CONSTANT)

public:
    using QObject::QObject;
    int mark8 = 8, mark9 = 9, mark10 = 10;
    int glyph9 = 9, glyph11 = 11, glyph12 = 12, glyph13 = 13, glyph14 = 14, glyph15 = 15, glyph16 = 16, glyph17 = 17,
        glyph18 = 18, glyph20 = 20, glyph22 = 22, glyph24 = 24, glyph26 = 26, glyph28 = 28, glyph30 = 30, glyph32 = 32,
        glyph36 = 36, glyph40 = 40, glyph48 = 48, glyph64 = 64, glyph90 = 90;
    int emojiCell = 28, diceCell = 30;
};

// Spacing and radius tokens in design units; both factors are 1 with the
// root view's scaling, so they are plain numbers.
class AppSpacing : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int s4 MEMBER s4 CONSTANT)
    Q_PROPERTY(int s8 MEMBER s8 CONSTANT)
    Q_PROPERTY(int s10 MEMBER s10 CONSTANT)
    Q_PROPERTY(int s12 MEMBER s12 CONSTANT)
    Q_PROPERTY(int s16 MEMBER s16 CONSTANT)
    Q_PROPERTY(int s20 MEMBER s20 CONSTANT)
    Q_PROPERTY(int s24 MEMBER s24 CONSTANT)
    Q_PROPERTY(int s32 MEMBER s32 CONSTANT)

public:
    using QObject::QObject;
    int s4 = 4, s8 = 8, s10 = 10, s12 = 12, s16 = 16, s20 = 20, s24 = 24, s32 = 32;
};

// Control sizes in design units: a button's height (and the compact one of
// a row or a bar), an icon button's square and the icon inside it, and a
// switch.
class AppSizes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int button MEMBER button CONSTANT)
    Q_PROPERTY(int buttonCompact MEMBER buttonCompact CONSTANT)
    Q_PROPERTY(int iconButton MEMBER iconButton CONSTANT)
    Q_PROPERTY(int icon MEMBER icon CONSTANT)
    // An icon before a button's label.
    Q_PROPERTY(int leadingIcon MEMBER leadingIcon CONSTANT)
    Q_PROPERTY(int switchWidth MEMBER switchWidth CONSTANT)
    Q_PROPERTY(int switchHeight MEMBER switchHeight CONSTANT)

public:
    using QObject::QObject;
    int button = 36, buttonCompact = 30, iconButton = 32, icon = 20, leadingIcon = 16, switchWidth = 46,
        switchHeight = 26;
};

class AppRadius : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The rounded ends of bars and tracks three pixels thick.
    Q_PROPERTY(double bar MEMBER bar CONSTANT)
    Q_PROPERTY(int r2 MEMBER r2 CONSTANT)
    Q_PROPERTY(int r3 MEMBER r3 CONSTANT)
    Q_PROPERTY(int r4 MEMBER r4 CONSTANT)
    Q_PROPERTY(int r6 MEMBER r6 CONSTANT)
    Q_PROPERTY(int r8 MEMBER r8 CONSTANT)
    Q_PROPERTY(int r9 MEMBER r9 CONSTANT)
    Q_PROPERTY(int r10 MEMBER r10 CONSTANT)
    Q_PROPERTY(int r11 MEMBER r11 CONSTANT)
    Q_PROPERTY(int r12 MEMBER r12 CONSTANT)
    Q_PROPERTY(int r13 MEMBER r13 CONSTANT)
    Q_PROPERTY(int r14 MEMBER r14 CONSTANT)
    Q_PROPERTY(int r15 MEMBER r15 CONSTANT)
    Q_PROPERTY(int r16 MEMBER r16 CONSTANT)
    Q_PROPERTY(int r17 MEMBER r17 CONSTANT)
    Q_PROPERTY(int r18 MEMBER r18 CONSTANT)
    Q_PROPERTY(int r20 MEMBER r20 CONSTANT)
    Q_PROPERTY(int r22 MEMBER r22 CONSTANT)
    Q_PROPERTY(int r24 MEMBER r24 CONSTANT)
    Q_PROPERTY(int r28 MEMBER r28 CONSTANT)
    Q_PROPERTY(int r32 MEMBER r32 CONSTANT)
    Q_PROPERTY(int r36 MEMBER r36 CONSTANT)
    Q_PROPERTY(int pill MEMBER pill CONSTANT)

public:
    using QObject::QObject;
    double bar = 1.5;
    int r2 = 2, r3 = 3, r4 = 4, r6 = 6, r8 = 8, r9 = 9, r10 = 10, r11 = 11, r12 = 12, r13 = 13, r14 = 14, r15 = 15,
        r16 = 16, r17 = 17, r18 = 18, r20 = 20, r22 = 22, r24 = 24, r28 = 28, r32 = 32, r36 = 36, pill = 999;
};

}  // namespace qv::ui
