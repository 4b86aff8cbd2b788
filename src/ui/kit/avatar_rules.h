#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>

namespace qv::ui {

// The initials avatar: the name's first character on one of twelve colour
// pairs, chosen by a hash of the name that is the same in every process.
class AvatarRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr int kPaletteSize = 12;

    using QObject::QObject;

    // The first user-perceived character of the trimmed name, upper-cased;
    // "#" when nothing is left.
    Q_INVOKABLE static QString initial(const QString& name);
    // h = h * 31 + u over the UTF-16 units, wrapping in 64 bits; |h| mod 12.
    Q_INVOKABLE static int paletteIndex(const QString& name);
    Q_INVOKABLE static QColor firstColor(int index);
    Q_INVOKABLE static QColor secondColor(int index);
    // A negative radius means a circle.
    Q_INVOKABLE static double effectiveRadius(double size, double radius) { return radius < 0 ? size / 2 : radius; }
    // The URL the picture is loaded from; empty when there is none to load
    // (no URL, or one that is not http(s)), so that no request is made.
    Q_INVOKABLE static QString pictureUrl(const QString& avatarUrl);
    // The image cache key: the URL, with the suffix when one is given.
    Q_INVOKABLE static QString cacheKey(const QString& url, const QString& suffix);
};

}  // namespace qv::ui
