#pragma once

#include <QObject>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include "features/devices/av_device_prefs.h"
#include "platform/rtc/rtc_engine.h"

namespace qv::devices {

// True when a device list (maps with an "id") holds the device id.
bool isListedDevice(const QVariantList& list, const QString& id);

// The device lists and current choices of one engine, with the operations
// that change them. Lists are of {id, name} maps in the engine's order; a
// selected id is empty when the engine has no current device of that kind.
// It observes the engine's device changes only while attached: dispose (and
// the destructor) removes the observer, so no notice reaches it afterwards.
class DeviceSelection : public QObject, public platform::RtcDeviceObserver {
    Q_OBJECT
    Q_PROPERTY(QVariantList microphones READ microphones NOTIFY listsChanged)
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY listsChanged)
    Q_PROPERTY(QVariantList cameras READ cameras NOTIFY listsChanged)
    Q_PROPERTY(QString selectedMicrophoneId READ selectedMicrophoneId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedSpeakerId READ selectedSpeakerId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedCameraId READ selectedCameraId NOTIFY selectionChanged)
public:
    explicit DeviceSelection(QObject* parent = nullptr);
    ~DeviceSelection() override;

    QCoro::Task<void> attach(platform::RtcEngine* engine, bool applySavedChoices);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setMicrophone(const QString& id);
    Q_INVOKABLE void setSpeaker(const QString& id);
    Q_INVOKABLE void setCamera(const QString& id);
    QCoro::Task<void> applySavedPreferences();
    void dispose();

    bool isAttached() const { return manager_ != nullptr; }
    QVariantList microphones() const { return lists_[0]; }
    QVariantList speakers() const { return lists_[1]; }
    QVariantList cameras() const { return lists_[2]; }
    QString selectedMicrophoneId() const { return selected_[0]; }
    QString selectedSpeakerId() const { return selected_[1]; }
    QString selectedCameraId() const { return selected_[2]; }
    // Marks a device as the current one in the lists' view without asking
    // the engine (the settings page restoring a saved choice).
    void markSelected(platform::RtcDeviceType type, const QString& id);

    void onDeviceChanged(const QString& deviceId, platform::RtcDeviceType type,
                         platform::RtcDeviceState state) override;

Q_SIGNALS:
    void listsChanged();
    void selectionChanged();

private:
    void select(platform::RtcDeviceType type, const QString& id, const char* what);

    platform::RtcDeviceManager* manager_ = nullptr;
    AvDevicePrefs prefs_;
    QVariantList lists_[3];
    QString selected_[3];
};

}  // namespace qv::devices
