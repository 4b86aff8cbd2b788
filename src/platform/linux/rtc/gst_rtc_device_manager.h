#pragma once

#include <QObject>
#include <QPointer>

#include "platform/rtc/rtc_engine.h"

typedef struct _GstDeviceMonitor GstDeviceMonitor;
typedef struct _GstDevice GstDevice;
typedef struct _GstElement GstElement;

namespace qv::platform {

// What stands in for devices when QUORVANE_RTC_SOURCES=test: two cameras of
// solid colours, two microphones of sine tones, one speaker, a test screen.
struct RtcTestSources {
    bool enabled = false;
    quint32 colour = 0xff0000;  // the first camera's, 0xRRGGBB
    double toneHz = 440;        // the first microphone's

    // From QUORVANE_RTC_SOURCES, QUORVANE_RTC_TEST_COLOUR ("#rrggbb" or
    // red, green, blue, ...) and QUORVANE_RTC_TEST_TONE (Hz).
    static RtcTestSources fromEnvironment();
    static quint32 parseColour(const QString& text, quint32 fallback);
};

// The microphones, speakers and cameras as the system's device monitor
// lists them (or the test sources), the current device of each kind, and
// the change notices, delivered on the UI thread to the observer installed
// at delivery.
class GstRtcDeviceManager : public QObject, public RtcDeviceManager {
    Q_OBJECT
public:
    explicit GstRtcDeviceManager(RtcTestSources test, QObject* parent = nullptr);
    ~GstRtcDeviceManager() override;

    QList<AvDeviceInfo> getDevicesList(RtcDeviceType type) override;
    AvDeviceInfo getCurrentDevice(RtcDeviceType type) override;
    int setCurrentDevice(RtcDeviceType type, const QString& deviceId) override;
    void setDeviceObserver(RtcDeviceObserver* observer) override;
    RtcDeviceObserver* deviceObserver() const override { return observer_; }
    bool isFrontCamera() override { return false; }
    int switchCamera(bool frontCamera) override;
    int setAudioRoute(RtcAudioRoute route) override;

    // A new source element of the current device of the kind (a test source
    // in test mode); nullptr when the kind has no device. The caller owns it.
    GstElement* createSource(RtcDeviceType type) const;
    // The playback element of the current speaker; nullptr for none.
    GstElement* createSpeakerSink() const;
    // The current camera's or microphone's test colour or tone.
    quint32 testColour() const;
    double testTone() const;
    const RtcTestSources& testSources() const { return test_; }

Q_SIGNALS:
    // The current device of a kind changed (set, switched, or unplugged).
    void currentDeviceChanged(qv::platform::RtcDeviceType type);

private:
    struct Entry {
        AvDeviceInfo info;
        GstDevice* device = nullptr;  // null for test sources
    };
    void reread();
    void onMonitorChange(const QString& deviceId, RtcDeviceType type, RtcDeviceState state);
    int index(RtcDeviceType type) const { return static_cast<int>(type); }
    const Entry* current(RtcDeviceType type) const;

    RtcTestSources test_;
    GstDeviceMonitor* monitor_ = nullptr;
    QList<Entry> entries_[3];
    QString current_[3];
    RtcDeviceObserver* observer_ = nullptr;
};

}  // namespace qv::platform
