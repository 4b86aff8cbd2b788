/*
 * Keeps a snapshot of one engine's microphones, speakers and cameras, and passes choices back to
 * that engine. attach registers the object as observer and fills the snapshot through refresh,
 * which runs again on each device notice. Slots 0, 1 and 2 of lists_ and selected_ are the numeric
 * values of RtcDeviceType, so the casts here and the fixed-index accessors must keep the same
 * order. Saved choices are checked against the lists and therefore need a refresh first. After
 * dispose, the null manager_ makes refresh, select and applySavedPreferences do nothing.
 */
#include "features/devices/device_selection.h"

#include "core/base/debug_console.h"

#include <QPointer>
#include <QVariantMap>

namespace qv::devices {

using platform::RtcDeviceType;

// An entry without an "id" reads as an empty string, so an empty id could match it;
// applySavedPreferences rules out empty ids before asking.
bool isListedDevice(const QVariantList& list, const QString& id) {
    for (const QVariant& v : list) {
        if (v.toMap().value(QStringLiteral("id")).toString() == id) return true;
    }
    return false;
}

DeviceSelection::DeviceSelection(QObject* parent) : QObject(parent) {}

DeviceSelection::~DeviceSelection() {
    // The engine outlives its owners: a notice after this object is gone
    // must find no observer, not a dangling one.
    dispose();
}

QCoro::Task<void> DeviceSelection::attach(platform::RtcEngine* engine, bool applySavedChoices) {
    // Attaching again first takes this object off the previous manager, which would otherwise go
    // on sending it notices.
    if (manager_) dispose();
    manager_ = engine ? engine->getDeviceManager() : nullptr;
    if (!manager_) co_return;
    manager_->setDeviceObserver(this);
    refresh();
    if (applySavedChoices) {
        // The object can be deleted while the preferences load. Code added after the wait must
        // stay behind the self check.
        QPointer<DeviceSelection> self(this);
        auto job = applySavedPreferences();
        co_await std::move(job);
        if (!self) co_return;
    }
}

void DeviceSelection::onDeviceChanged(const QString& deviceId, RtcDeviceType type, platform::RtcDeviceState state) {
    debugConsolePrint(QStringLiteral("[DeviceSelection] device changed: %1 type=%2 state=%3")
                          .arg(deviceId)
                          .arg(int(type))
                          .arg(int(state)));
    // The notice's details are just logged; rereading everything also picks up a current device
    // that the engine switched by itself.
    refresh();
}

void DeviceSelection::refresh() {
    if (!manager_) return;
    for (int k = 0; k < 3; ++k) {
        QVariantList list;
        for (const platform::AvDeviceInfo& d : manager_->getDevicesList(RtcDeviceType(k))) {
            list.append(QVariantMap{{QStringLiteral("id"), d.id}, {QStringLiteral("name"), d.name}});
        }
        lists_[k] = list;
        selected_[k] = manager_->getCurrentDevice(RtcDeviceType(k)).id;
    }
    // Both signals wait until the three kinds are filled, so a listener never reads a half-updated
    // snapshot.
    Q_EMIT listsChanged();
    Q_EMIT selectionChanged();
    debugConsolePrint(QStringLiteral("[DeviceSelection] refresh complete: mic=%1 speaker=%2 camera=%3")
                          .arg(lists_[0].size())
                          .arg(lists_[1].size())
                          .arg(lists_[2].size()));
}

void DeviceSelection::select(RtcDeviceType type, const QString& id, const char* what) {
    if (!manager_) return;
    manager_->setCurrentDevice(type, id);
    // The requested id is recorded without reading it back; the next refresh replaces it with what
    // the engine reports.
    selected_[int(type)] = id;
    Q_EMIT selectionChanged();
    debugConsolePrint(QStringLiteral("[DeviceSelection] set %1: %2").arg(QLatin1String(what), id));
}

void DeviceSelection::setMicrophone(const QString& id) { select(RtcDeviceType::Microphone, id, "microphone"); }
void DeviceSelection::setSpeaker(const QString& id) { select(RtcDeviceType::Speaker, id, "speaker"); }
void DeviceSelection::setCamera(const QString& id) { select(RtcDeviceType::Camera, id, "camera"); }

void DeviceSelection::markSelected(RtcDeviceType type, const QString& id) {
    selected_[int(type)] = id;
    Q_EMIT selectionChanged();
}

QCoro::Task<void> DeviceSelection::applySavedPreferences() {
    if (!manager_) co_return;
    QPointer<DeviceSelection> self(this);
    // The microphone first, then the speaker, then the camera; a saved
    // device that is no longer listed leaves the engine's choice alone.
    auto micJob = prefs_.getMicId();
    const std::optional<QString> mic = co_await std::move(micJob);
    // Each wait can end after the object was deleted (self) or detached by dispose (manager_), so
    // both are tested again before members are used. The list is also read after the wait, so it
    // reflects devices plugged in meanwhile.
    if (!self || !manager_) co_return;
    if (mic && !mic->isEmpty() && isListedDevice(lists_[0], *mic)) setMicrophone(*mic);
    auto speakerJob = prefs_.getSpeakerId();
    const std::optional<QString> speaker = co_await std::move(speakerJob);
    if (!self || !manager_) co_return;
    if (speaker && !speaker->isEmpty() && isListedDevice(lists_[1], *speaker)) setSpeaker(*speaker);
    auto cameraJob = prefs_.getCameraId();
    const std::optional<QString> camera = co_await std::move(cameraJob);
    if (!self || !manager_) co_return;
    if (camera && !camera->isEmpty() && isListedDevice(lists_[2], *camera)) setCamera(*camera);
    debugConsolePrint(QStringLiteral("[DeviceSelection] saved device preferences applied"));
}

void DeviceSelection::dispose() {
    // Another object may have registered on the same manager since; its registration must not be
    // removed here.
    if (manager_ && manager_->deviceObserver() == this) {
        manager_->setDeviceObserver(nullptr);
    }
    manager_ = nullptr;
    for (int k = 0; k < 3; ++k) {
        lists_[k].clear();
        selected_[k].clear();
    }
    Q_EMIT listsChanged();
    Q_EMIT selectionChanged();
}

}  // namespace qv::devices
