/*
 * Turns the engine's quality number into the chip's look and decides when the warning banner
 * appears. Raw numbers pass through networkQualityLevel() before a look or text is chosen.
 * setQuality() is the entry: it updates the chip, and on a fall across the limit calls show(),
 * which starts one timer for hiding and one for the cooldown.
 */
#include "features/meetings/network_quality.h"

namespace qv::meetings {

NetworkQualityLevel networkQualityLevel(int value) {
    // The range check keeps the cast within the enumerators: 6 becomes down, while -1 and 7 become
    // unknown.
    return value >= 0 && value <= 6 ? NetworkQualityLevel(value) : NetworkQualityLevel::unknown;
}

NetworkQualityLook networkQualityLook(NetworkQualityLevel level) {
    using C = NetworkQualityLook::Colour;
    switch (level) {
        case NetworkQualityLevel::unknown:
            return {0, C::grey, QStringLiteral("检测中")};
        case NetworkQualityLevel::excellent:
        case NetworkQualityLevel::good:
            return {3, C::green, QStringLiteral("网络良好")};
        case NetworkQualityLevel::poor:
            return {2, C::amber, QStringLiteral("网络一般")};
        case NetworkQualityLevel::bad:
            return {1, C::red, QStringLiteral("网络较差")};
        case NetworkQualityLevel::vBad:
            return {1, C::red, QStringLiteral("网络很差")};
        case NetworkQualityLevel::down:
            return {0, C::red, QStringLiteral("网络断开")};
    }
    // Reached only by a value outside the enumerators; it gives the defaults, no bars and grey.
    return {};
}

QString networkQualityBannerMessage(NetworkQualityLevel level) {
    switch (level) {
        case NetworkQualityLevel::down:
            return QStringLiteral("网络已断开，正在尝试重连...");
        case NetworkQualityLevel::vBad:
            return QStringLiteral("网络质量很差，视频可能卡顿");
        case NetworkQualityLevel::bad:
            return QStringLiteral("网络质量较差，视频可能卡顿");
        // Poor gets its text here.
        default:
            return QStringLiteral("网络质量一般，可能影响通话质量");
    }
}

QString NetworkQualityBannerState::colour() const {
    return networkQualityColourName(networkQualityLook(networkQualityLevel(quality_)).colour);
}

QString networkQualityColourName(NetworkQualityLook::Colour colour) {
    switch (colour) {
        case NetworkQualityLook::grey:
            return QStringLiteral("#8A8F98");
        case NetworkQualityLook::green:
            return QStringLiteral("#30A46C");
        case NetworkQualityLook::amber:
            return QStringLiteral("#F5A524");
        case NetworkQualityLook::red:
            return QStringLiteral("#E5484D");
    }
    return {};
}

bool NetworkQualityBannerState::bannerRed() const {
    const NetworkQualityLevel l = networkQualityLevel(quality_);
    // Poor is left out because its look is amber. The answer follows the present quality, not the
    // one that raised the banner.
    return l == NetworkQualityLevel::bad || l == NetworkQualityLevel::vBad || l == NetworkQualityLevel::down;
}

void NetworkQualityBannerState::setQuality(int value) {
    const int previous = lastQuality_;
    // Stored on every call, even during the cooldown, so a fall in that time is used up. With 2, 4
    // the banner shows; with 1, 5 six seconds later it does not, and staying at 5 after the
    // cooldown brings none until the value drops below 3 and rises again.
    lastQuality_ = value;
    if (quality_ != value) {
        quality_ = value;
        Q_EMIT qualityChanged();
    }
    // The initial 0 counts as below the limit, so a first report of 4 already shows the banner.
    if (value > 2 && previous < 3 && !shown_) show(value);
}

void NetworkQualityBannerState::show(int value) {
    const QString text = networkQualityBannerMessage(networkQualityLevel(value));
    // The text is set before the banner becomes visible, so it never appears with the previous
    // message.
    if (message_ != text) {
        message_ = text;
        Q_EMIT messageChanged();
    }
    ++shows_;
    setVisible(true);
    hide_ = Clock::instance().singleShot(kShowMs, [this] { setVisible(false); });
    shown_ = true;
    // Both timers start now: the banner hides after 3 s, and the remaining 7 s of the cooldown
    // pass without it.
    cooldown_ = Clock::instance().singleShot(kCooldownMs, [this] { shown_ = false; });
}

void NetworkQualityBannerState::setVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Q_EMIT bannerVisibleChanged();
}

}  // namespace qv::meetings
