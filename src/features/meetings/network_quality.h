#pragma once

#include <QObject>
#include <QString>

#include "core/base/clock.h"

namespace qv::meetings {

// The engine's quality report of a connection, in its own numbers.
enum class NetworkQualityLevel { unknown = 0, excellent = 1, good = 2, poor = 3, bad = 4, vBad = 5, down = 6 };

NetworkQualityLevel networkQualityLevel(int value);

// What the top bar's chip shows for a level.
struct NetworkQualityLook {
    int bars = 0;
    enum Colour { grey, green, amber, red } colour = grey;
    QString name;
};
NetworkQualityLook networkQualityLook(NetworkQualityLevel level);
QString networkQualityColourName(NetworkQualityLook::Colour colour);
// The banner's text for a fall to the level.
QString networkQualityBannerMessage(NetworkQualityLevel level);

// The chip and the banner of the room's top: follows the local quality; a
// fall from good or better to poor or worse shows the banner for 3 s, at
// most once every 10 s. Timers on the process's clock.
class NetworkQualityBannerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int quality READ quality WRITE setQuality NOTIFY qualityChanged)
    Q_PROPERTY(int bars READ bars NOTIFY qualityChanged)
    Q_PROPERTY(QString colour READ colour NOTIFY qualityChanged)
    Q_PROPERTY(QString levelName READ levelName NOTIFY qualityChanged)
    Q_PROPERTY(bool isDown READ isDown NOTIFY qualityChanged)
    // The banner is on screen (from a show until its 3 s are over).
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY bannerVisibleChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool bannerRed READ bannerRed NOTIFY qualityChanged)
public:
    static constexpr qint64 kShowMs = 3000;
    static constexpr qint64 kCooldownMs = 10000;

    using QObject::QObject;

    void setQuality(int value);
    int quality() const { return quality_; }
    int bars() const { return networkQualityLook(networkQualityLevel(quality_)).bars; }
    QString colour() const;
    QString levelName() const { return networkQualityLook(networkQualityLevel(quality_)).name; }
    bool isDown() const { return networkQualityLevel(quality_) == NetworkQualityLevel::down; }
    bool bannerVisible() const { return visible_; }
    QString message() const { return message_; }
    bool bannerRed() const;
    // How many times the banner came, for the record.
    int shows() const { return shows_; }

Q_SIGNALS:
    void qualityChanged();
    void bannerVisibleChanged();
    void messageChanged();

private:
    void show(int value);
    void setVisible(bool visible);
    int quality_ = 0;
    int lastQuality_ = 0;
    bool shown_ = false;  // the cooldown runs
    bool visible_ = false;
    QString message_;
    int shows_ = 0;
    Timer hide_;
    Timer cooldown_;
};

}  // namespace qv::meetings
