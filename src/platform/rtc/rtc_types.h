#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>

namespace qv::platform {

enum class RtcRole { Anchor = 20, Audience = 21 };
enum class RtcScene { VideoCall = 0, Live = 1, AudioCall = 2 };
enum class RtcStreamType { Big = 0, Small = 1, Sub = 2 };
// Numbered as the device selection stores and prints them.
enum class RtcDeviceType { Microphone = 0, Speaker = 1, Camera = 2 };
enum class RtcDeviceState { Added = 0, Removed = 1, Active = 2 };
enum class RtcQuality { Unknown = 0, Excellent = 1, Good = 2, Poor = 3, Bad = 4, VBad = 5, Down = 6 };
enum class RtcAudioRoute { Speakerphone = 0, Earpiece = 1, WiredHeadset = 2, BluetoothHeadset = 3 };
enum class RtcAudioQuality { Speech = 1, Default = 2, Music = 3 };
enum class RtcBeautyStyle { Smooth = 0, Nature = 1 };

// Own negative codes: what a caller can tell apart without a message.
namespace rtc_error {
constexpr int kInvalidParameter = -3316;
constexpr int kCredentialRefused = -100018;
constexpr int kRelayUnreachable = -3308;
constexpr int kNotInRoom = -3301;
}  // namespace rtc_error

struct RtcRoomParams {
    quint32 sdkAppId = 0;
    QString userId;
    // Secret: never logged, printed or put into a report.
    QString userSig;
    quint32 roomId = 0;
    RtcRole role = RtcRole::Anchor;
    QString strRoomId;
    QString privateMapKey;
    QString businessInfo;
    QString streamId;
    QString userDefineRecordId;
};

struct AvDeviceInfo {
    QString id;
    QString name;
    friend bool operator==(const AvDeviceInfo&, const AvDeviceInfo&) = default;
};

struct RtcUserQuality {
    QString userId;
    RtcQuality quality = RtcQuality::Unknown;
};

struct RtcStatistics {
    int upLossPercent = 0;
    int downLossPercent = 0;
    int rttMs = 0;
    qint64 sentBytes = 0;
    qint64 receivedBytes = 0;
};

struct RtcVideoEncParams {
    int width = 1280;
    int height = 720;
    int fps = 15;
    int bitrateKbps = 1600;
    int minBitrateKbps = 0;
    bool landscape = true;
    bool resolutionAdaptation = false;
};

struct RtcScreenSource {
    enum class Type { Window = 0, Screen = 1 };
    Type type = Type::Screen;
    QString id;
    QString name;
    bool minimized = false;
    bool mainScreen = false;
};

// One decoded picture, tightly packed RGBA rows. An engine may hand the
// decoder's own buffer rather than a copy of it: `rgba` then points into
// memory that `keep` holds. Copies of the frame share both, so whoever keeps
// a picture keeps the whole frame, never `rgba` alone.
struct RtcVideoFrame {
    int width = 0;
    int height = 0;
    QByteArray rgba;
    std::shared_ptr<const void> keep;
};

}  // namespace qv::platform
