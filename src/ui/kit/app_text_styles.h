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
    Q_PROPERTY(int switchWidth MEMBER switchWidth CONSTANT)
    Q_PROPERTY(int switchHeight MEMBER switchHeight CONSTANT)

public:
    using QObject::QObject;
    int button = 36, buttonCompact = 30, iconButton = 32, icon = 20, switchWidth = 46, switchHeight = 26;
};

class AppRadius : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int r4 MEMBER r4 CONSTANT)
    Q_PROPERTY(int r8 MEMBER r8 CONSTANT)
    Q_PROPERTY(int r12 MEMBER r12 CONSTANT)
    Q_PROPERTY(int r14 MEMBER r14 CONSTANT)
    Q_PROPERTY(int r16 MEMBER r16 CONSTANT)
    Q_PROPERTY(int r18 MEMBER r18 CONSTANT)
    Q_PROPERTY(int r22 MEMBER r22 CONSTANT)
    Q_PROPERTY(int r24 MEMBER r24 CONSTANT)
    Q_PROPERTY(int r28 MEMBER r28 CONSTANT)
    Q_PROPERTY(int pill MEMBER pill CONSTANT)

public:
    using QObject::QObject;
    int r4 = 4, r8 = 8, r12 = 12, r14 = 14, r16 = 16, r18 = 18, r22 = 22, r24 = 24, r28 = 28,
        pill = 999;
};

// The shadow presets as {color, x, y, blur, spread} maps.
class AppShadows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantMap card READ card CONSTANT)
    Q_PROPERTY(QVariantMap soft READ soft CONSTANT)
    Q_PROPERTY(QVariantMap floating READ floating CONSTANT)
    Q_PROPERTY(QVariantMap dialog READ dialog CONSTANT)

public:
    using QObject::QObject;
    static QVariantMap card();
    static QVariantMap soft();
    static QVariantMap floating();
    static QVariantMap dialog();
};

}  // namespace qv::ui
