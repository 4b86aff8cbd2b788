#pragma once

#include <QObject>

#include "features/devices/device_selection.h"

namespace qv::devices {

// One owner's bundle of device state: its DeviceSelection, the saved
// choices and the three lists. Owners keep one for their lifetime and
// attach it to each engine; dispose leaves it usable for the next attach.
class AvDeviceController : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::devices::DeviceSelection* selection READ selection CONSTANT)
    Q_PROPERTY(QVariantList microphones READ microphones NOTIFY listsChanged)
    Q_PROPERTY(QVariantList speakers READ speakers NOTIFY listsChanged)
    Q_PROPERTY(QVariantList cameras READ cameras NOTIFY listsChanged)
public:
    explicit AvDeviceController(QObject* parent = nullptr);

    QCoro::Task<void> attach(platform::RtcEngine* engine, bool applySavedChoices = true);
    void dispose() { selection_.dispose(); }

    DeviceSelection* selection() { return &selection_; }
    const AvDevicePrefs& prefs() const { return prefs_; }
    QVariantList microphones() const { return selection_.microphones(); }
    QVariantList speakers() const { return selection_.speakers(); }
    QVariantList cameras() const { return selection_.cameras(); }

Q_SIGNALS:
    void listsChanged();

private:
    DeviceSelection selection_;
    AvDevicePrefs prefs_;
};

}  // namespace qv::devices
