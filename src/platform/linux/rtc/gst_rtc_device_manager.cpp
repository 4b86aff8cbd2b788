/*
 * Lists cameras, microphones and speakers, remembers the current one of each kind and builds
 * GStreamer elements for them. With test sources enabled the lists are fixed and no monitor is
 * made; otherwise a GstDeviceMonitor supplies them. Its messages arrive on another thread, are
 * reduced there to id, kind and state, and are queued to onMonitorChange, which rereads the lists
 * before it tells observer_. entries_ and current_ have no lock, so callers must stay on the
 * manager's own thread.
 */
#include <gst/gst.h>

#include "platform/linux/rtc/gst_rtc_device_manager.h"

#include <QHash>
#include <QMetaObject>
#include <algorithm>
#include <optional>

namespace qv::platform {

namespace {

QString testCameraId(int n) { return QStringLiteral("test-camera-%1").arg(n); }
QString testMicId(int n) { return QStringLiteral("test-microphone-%1").arg(n); }

// The second test camera and microphone differ from the first in a way a
// receiver can tell.
quint32 secondColour(quint32 first) { return first == 0x00ff00 ? 0xff00ff : 0x00ff00; }

QString deviceId(GstDevice* device) {
    // A copy that belongs to this function and may be null. Its strings die with it, so the id is
    // converted before the structure is freed.
    GstStructure* props = gst_device_get_properties(device);
    QString id;
    // The order is the preference: the first of these keys that holds a string gives the id. The
    // display name serves only when that leaves the id empty.
    for (const char* key : {"object.path", "device.path", "api.v4l2.path", "udev.id", "device.bus_path"}) {
        if (props && gst_structure_has_field(props, key)) {
            if (const gchar* value = gst_structure_get_string(props, key)) {
                id = QString::fromUtf8(value);
                break;
            }
        }
    }
    if (props) {
        gst_structure_free(props);
    }
    if (id.isEmpty()) {
        gchar* name = gst_device_get_display_name(device);
        id = QString::fromUtf8(name);
        g_free(name);
    }
    return id;
}

// Devices outside the three kinds give nothing, and both callers then skip them.
std::optional<RtcDeviceType> kindOf(GstDevice* device) {
    if (gst_device_has_classes(device, "Video/Source")) return RtcDeviceType::Camera;
    if (gst_device_has_classes(device, "Audio/Source")) return RtcDeviceType::Microphone;
    if (gst_device_has_classes(device, "Audio/Sink")) return RtcDeviceType::Speaker;
    return std::nullopt;
}

}  // namespace

quint32 RtcTestSources::parseColour(const QString& text, quint32 fallback) {
    static const QHash<QString, quint32> names{{"red", 0xff0000},    {"green", 0x00ff00}, {"blue", 0x0000ff},
                                               {"yellow", 0xffff00}, {"white", 0xffffff}, {"magenta", 0xff00ff},
                                               {"cyan", 0x00ffff}};
    // Case and outer spaces do not matter: " Red " gives 0xff0000 and "#00FF00" gives 0x00ff00.
    // "#12345" has six characters instead of seven and gives the fallback.
    const QString t = text.trimmed().toLower();
    if (names.contains(t)) return names.value(t);
    if (t.startsWith('#') && t.size() == 7) {
        bool ok = false;
        const quint32 v = t.mid(1).toUInt(&ok, 16);
        if (ok) return v;
    }
    return fallback;
}

RtcTestSources RtcTestSources::fromEnvironment() {
    RtcTestSources s;
    s.enabled = qgetenv("QUORVANE_RTC_SOURCES") == "test";
    s.colour = parseColour(QString::fromUtf8(qgetenv("QUORVANE_RTC_TEST_COLOUR")), s.colour);
    bool ok = false;
    const double tone = qEnvironmentVariable("QUORVANE_RTC_TEST_TONE").toDouble(&ok);
    // An unset or unreadable number leaves ok false and keeps the default tone. The limits are
    // exclusive: 440 is taken, 20 is not.
    if (ok && tone > 20 && tone < 20000) s.toneHz = tone;
    return s;
}

GstRtcDeviceManager::GstRtcDeviceManager(RtcTestSources test, QObject* parent) : QObject(parent), test_(test) {
    if (test_.enabled) {
        entries_[index(RtcDeviceType::Camera)] = {{{testCameraId(1), QStringLiteral("测试摄像头 1")}},
                                                  {{testCameraId(2), QStringLiteral("测试摄像头 2")}}};
        entries_[index(RtcDeviceType::Microphone)] = {{{testMicId(1), QStringLiteral("测试麦克风 1")}},
                                                      {{testMicId(2), QStringLiteral("测试麦克风 2")}}};
        entries_[index(RtcDeviceType::Speaker)] = {{{QStringLiteral("test-speaker-1"), QStringLiteral("测试扬声器")}}};
        // The first entry of each kind becomes current without a signal. The indices 0 to 2 stand
        // for the values of RtcDeviceType here and in reread.
        for (int k = 0; k < 3; ++k) current_[k] = entries_[k].first().info.id;
        return;
    }
    monitor_ = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor_, "Video/Source", nullptr);
    gst_device_monitor_add_filter(monitor_, "Audio/Source", nullptr);
    gst_device_monitor_add_filter(monitor_, "Audio/Sink", nullptr);
    GstBus* bus = gst_device_monitor_get_bus(monitor_);
    // Runs on the monitor's thread: only a queued hop to the UI thread.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* msg, gpointer self) -> GstBusSyncReply {
            const auto type = GST_MESSAGE_TYPE(msg);
            if (type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED) {
                // The parse calls hand over a reference, which is dropped below once kind and id
                // have been read. Only plain values go to the other thread, not the device.
                GstDevice* device = nullptr;
                if (type == GST_MESSAGE_DEVICE_ADDED)
                    gst_message_parse_device_added(msg, &device);
                else
                    gst_message_parse_device_removed(msg, &device);
                const auto kind = kindOf(device);
                const QString id = deviceId(device);
                gst_object_unref(device);
                if (kind) {
                    const auto state =
                        type == GST_MESSAGE_DEVICE_ADDED ? RtcDeviceState::Added : RtcDeviceState::Removed;
                    auto* manager = static_cast<GstRtcDeviceManager*>(self);
                    // The manager is also the context object, so a call still queued when it is
                    // destroyed is discarded.
                    QMetaObject::invokeMethod(
                        manager, [manager, id, kind, state] { manager->onMonitorChange(id, *kind, state); },
                        Qt::QueuedConnection);
                }
            }
            // With GST_BUS_DROP the handler has to release the message itself. Nothing pops this
            // bus, so messages passed on would pile up.
            gst_message_unref(msg);
            return GST_BUS_DROP;
        },
        this, nullptr);
    gst_object_unref(bus);
    // Started after the handler is in place, so that no change slips by unseen; the reread then
    // lists the devices that are already there.
    gst_device_monitor_start(monitor_);
    reread();
}

GstRtcDeviceManager::~GstRtcDeviceManager() {
    // Null in test mode. The monitor is stopped and the handler removed before the entries go,
    // because the handler holds a raw pointer to this object.
    if (monitor_) {
        gst_device_monitor_stop(monitor_);
        GstBus* bus = gst_device_monitor_get_bus(monitor_);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(monitor_);
    }
    for (auto& list : entries_) {
        for (Entry& e : list) {
            if (e.device) gst_object_unref(e.device);
        }
    }
}

// Builds all three lists anew instead of patching them, so pointers obtained from current() are
// invalid afterwards.
void GstRtcDeviceManager::reread() {
    for (auto& list : entries_) {
        for (Entry& e : list) {
            if (e.device) gst_object_unref(e.device);
        }
        list.clear();
    }
    GList* devices = gst_device_monitor_get_devices(monitor_);
    for (GList* it = devices; it; it = it->next) {
        auto* device = static_cast<GstDevice*>(it->data);
        if (const auto kind = kindOf(device)) {
            gchar* name = gst_device_get_display_name(device);
            // The entry takes its own reference, since freeing the list below drops the one that
            // came with it.
            entries_[index(*kind)].append(
                {{deviceId(device), QString::fromUtf8(name)}, GST_DEVICE(gst_object_ref(device))});
            g_free(name);
        }
    }
    g_list_free_full(devices, gst_object_unref);
    for (int k = 0; k < 3; ++k) {
        // If "b" is current in a, b and is unplugged, the list becomes a, and "a" is made current
        // and signalled. Plugging "b" in again does not switch back, because "a" is still there.
        const bool stillThere = std::any_of(entries_[k].cbegin(), entries_[k].cend(),
                                            [&](const Entry& e) { return e.info.id == current_[k]; });
        if (!stillThere) {
            // The current device went away (or none was chosen): the first
            // listed one takes its place.
            current_[k] = entries_[k].isEmpty() ? QString() : entries_[k].first().info.id;
            Q_EMIT currentDeviceChanged(static_cast<RtcDeviceType>(k));
        }
    }
}

void GstRtcDeviceManager::onMonitorChange(const QString& deviceId, RtcDeviceType type, RtcDeviceState state) {
    // Comes first so that an observer asking for the list from its callback sees the new state. A
    // change of the current device is thus signalled before the observer hears of the device.
    reread();
    if (observer_) {
        observer_->onDeviceChanged(deviceId, type, state);
    }
}

QList<AvDeviceInfo> GstRtcDeviceManager::getDevicesList(RtcDeviceType type) {
    QList<AvDeviceInfo> list;
    for (const Entry& e : entries_[index(type)]) list.append(e.info);
    return list;
}

// The result points into entries_ and holds only until the next reread; it is null when no listed
// device has the current id.
const GstRtcDeviceManager::Entry* GstRtcDeviceManager::current(RtcDeviceType type) const {
    for (const Entry& e : entries_[index(type)]) {
        if (e.info.id == current_[index(type)]) return &e;
    }
    return nullptr;
}

AvDeviceInfo GstRtcDeviceManager::getCurrentDevice(RtcDeviceType type) {
    const Entry* e = current(type);
    return e ? e->info : AvDeviceInfo{};
}

int GstRtcDeviceManager::setCurrentDevice(RtcDeviceType type, const QString& deviceId) {
    const auto& list = entries_[index(type)];
    // Only a listed id is accepted; otherwise the choice stays as it was.
    if (std::none_of(list.cbegin(), list.cend(), [&](const Entry& e) { return e.info.id == deviceId; })) {
        return rtc_error::kInvalidParameter;
    }
    // Choosing the current device again succeeds without a signal.
    if (current_[index(type)] != deviceId) {
        current_[index(type)] = deviceId;
        Q_EMIT currentDeviceChanged(type);
    }
    return 0;
}

// The observer is borrowed and not deleted here, so it must outlive its use or be replaced with
// null first.
void GstRtcDeviceManager::setDeviceObserver(RtcDeviceObserver* observer) { observer_ = observer; }

int GstRtcDeviceManager::switchCamera(bool) {
    const auto& cams = entries_[index(RtcDeviceType::Camera)];
    if (cams.size() < 2) return -1;
    int at = 0;
    for (int i = 0; i < cams.size(); ++i) {
        if (cams[i].info.id == current_[index(RtcDeviceType::Camera)]) at = i;
    }
    // Steps to the next camera and wraps round: with three cameras and the last one current, (2 +
    // 1) % 3 gives 0.
    return setCurrentDevice(RtcDeviceType::Camera, cams[(at + 1) % cams.size()].info.id);
}

int GstRtcDeviceManager::setAudioRoute(RtcAudioRoute route) {
    // Linux has no earpiece; the other routes are whatever output is chosen.
    return route == RtcAudioRoute::Earpiece ? -1 : 0;
}

quint32 GstRtcDeviceManager::testColour() const {
    // With green configured, the second camera shows magenta; with any other colour, it shows
    // green.
    return current_[index(RtcDeviceType::Camera)] == testCameraId(2) ? secondColour(test_.colour) : test_.colour;
}

double GstRtcDeviceManager::testTone() const {
    // A tone of 440 Hz becomes 660 Hz on the second microphone.
    return current_[index(RtcDeviceType::Microphone)] == testMicId(2) ? test_.toneHz * 1.5 : test_.toneHz;
}

// Null when no device of this kind is current. A new element comes with a floating reference,
// which the bin it is added to takes over.
GstElement* GstRtcDeviceManager::createSource(RtcDeviceType type) const {
    const Entry* e = current(type);
    if (!e) return nullptr;
    if (test_.enabled) {
        if (type == RtcDeviceType::Camera) {
            GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
            // The property includes alpha, so 0x00ff00 is passed as 0xff00ff00, opaque green. The
            // arguments are variadic and not converted, hence the explicit guint; the tone below
            // must likewise stay a double.
            g_object_set(src, "is-live", TRUE, "pattern", 17 /* solid colour */, "foreground-color",
                         guint(0xff000000u | testColour()), nullptr);
            return src;
        }
        if (type == RtcDeviceType::Microphone) {
            GstElement* src = gst_element_factory_make("audiotestsrc", nullptr);
            g_object_set(src, "is-live", TRUE, "freq", testTone(), "volume", 0.5, nullptr);
            return src;
        }
        return nullptr;
    }
    return e->device ? gst_device_create_element(e->device, nullptr) : nullptr;
}

GstElement* GstRtcDeviceManager::createSpeakerSink() const {
    const Entry* e = current(RtcDeviceType::Speaker);
    // A test speaker has no device behind it, so test mode gives null just as a missing speaker
    // does.
    if (test_.enabled || !e || !e->device) {
        return nullptr;
    }
    return gst_device_create_element(e->device, nullptr);
}

}  // namespace qv::platform
