/*
 * Resolves one id for the machine and one for the running instance, and reads the platform name,
 * device name and client version. Both ids follow the same path: a process-wide slot, then stored
 * text, then the platform's machine id, with the result normalized, stored and cached. The
 * machine's id is kept in a file, with preferences as the second choice; the instance's id uses
 * preferences alone. Platform errors are replaced by fallback texts, while the guarded calls throw
 * when the SDK is not initialized.
 */
#include "core/sdk/device_identity.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <chrono>

#include "core/base/debug_console.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/sdk_paths.h"
#include "platform/platform.h"

namespace qv {

using platform::Platform;

namespace {

constexpr auto kDeviceIdFile = "quorvane_device_id.txt";
// Read and written by DeviceIdentity and by the preferences branch of DeviceId, so a change here
// affects both.
constexpr auto kDeviceIdPref = "device_unique_id";

// Empty means not resolved yet. That works as a marker because normalizeDeviceId never returns an
// empty text.
QString& deviceIdSlot() {
    static QString slot;
    return slot;
}

QString& instanceIdSlot() {
    static QString slot;
    return slot;
}

qint64 nowMicros() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

QString hostNameOrEmpty() {
    try {
        return QString::fromStdString(Platform::instance().machine().hostName());
    } catch (const std::exception&) {
        return QString();
    }
}

// The machine id; throws when the device information cannot be read.
QString machineIdOrThrow() { return QString::fromStdString(Platform::instance().machine().machineId()); }

// Host "pc1" gives a text like "pc1-1700000000000000"; without a readable host name it starts with
// the dash. The time differs from call to call, so the id stays the same only once the caller has
// stored it.
QString fallbackMachineId() { return hostNameOrEmpty() + QStringLiteral("-") + QString::number(nowMicros()); }

void writeFile(const QString& path, const QString& content) {
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves the earlier id file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 || !file.commit()) {
        throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
    }
}

}  // namespace

QString normalizeDeviceId(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("unknown-device");
    }
    // A text of exactly 100 units is kept; one of 101 becomes 32 hex digits.
    if (trimmed.size() > 100) {
        return QString::fromLatin1(QCryptographicHash::hash(trimmed.toUtf8(), QCryptographicHash::Md5).toHex());
    }
    return trimmed;
}

QString normalizeDeviceIdChecked(const QString& text) {
    // Called only for its throw; the returned reference is not needed.
    ChatSdk::instance();
    return normalizeDeviceId(text);
}

QString truncate50(const QString& text) { return text.size() <= 50 ? text : text.left(50); }

QString textOrUnknown(const QString& text) {
    // Trimming comes before the cut, so surrounding spaces do not use up any of the 50 units.
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral("unknown") : truncate50(t);
}

QString deviceNameOrUnknown(const QString& text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? QStringLiteral("Unknown Device") : truncate50(t);
}

QString resolvePlatformMachineId() {
    try {
        return machineIdOrThrow();
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[DeviceId] error resolving: ") + QString::fromUtf8(e.what()));
        return fallbackMachineId();
    }
}

QString DeviceId::get() {
    QString& slot = deviceIdSlot();
    // A filled slot returns ahead of the guard, so after the first success neither the SDK state
    // nor the file is looked at again.
    if (!slot.isEmpty()) {
        return slot;
    }
    try {
        ChatSdk::instance();
        const QString path = supportDirectory() + QLatin1Char('/') + QLatin1String(kDeviceIdFile);
        QFile file(path);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
            }
            const QString content = QString::fromUtf8(file.readAll()).trimmed();
            file.close();
            // A blank file is treated like a missing one: a new id is resolved and written over
            // it.
            if (!content.isEmpty()) {
                const QString id = normalizeDeviceIdChecked(content);
                // The file is rewritten only when normalization changed the id. A 120-unit text is
                // replaced by its 32-digit hash, which passes unchanged on the next read.
                if (id != content) {
                    writeFile(path, id);
                }
                slot = id;
                debugConsolePrint(QStringLiteral("[DeviceId] loaded from file: ") + id);
                return id;
            }
        }
        const QString id = normalizeDeviceIdChecked(resolvePlatformMachineId());
        writeFile(path, id);
        // Set only after the write succeeded. If writeFile throws, the slot is still empty and the
        // preferences branch below decides the id.
        slot = id;
        debugConsolePrint(QStringLiteral("[DeviceId] resolved and saved to file: ") + id);
        return id;
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[DeviceId] file storage error: ") + QString::fromUtf8(e.what()) +
                          QStringLiteral(", falling back to prefs"));
    }
    // Stands outside the try on purpose of control flow: a state error raised by the guard above
    // was caught and logged there, and this second call lets it reach the caller.
    ChatSdk::instance();
    PreferencesBackend& prefs = PreferencesBackend::instance();
    const std::optional<QString> stored = prefs.getString(QLatin1String(kDeviceIdPref));
    if (stored && !stored->isEmpty()) {
        const QString id = normalizeDeviceIdChecked(*stored);
        if (id != *stored) {
            prefs.setString(QLatin1String(kDeviceIdPref), id);
        }
        slot = id;
        return id;
    }
    const QString id = normalizeDeviceIdChecked(resolvePlatformMachineId());
    prefs.setString(QLatin1String(kDeviceIdPref), id);
    slot = id;
    debugConsolePrint(QStringLiteral("[DeviceId] resolved: ") + id);
    return id;
}

QString DeviceId::cached() { return deviceIdSlot(); }

void DeviceId::resetForTests() { deviceIdSlot().clear(); }

QString DeviceIdentity::resolveDeviceId() {
    QString& slot = instanceIdSlot();
    // There is no SDK guard on this path, and normalizeDeviceId is used in place of the checked
    // form.
    if (!slot.isEmpty()) {
        return slot;
    }
    PreferencesBackend& prefs = PreferencesBackend::instance();
    const std::optional<QString> stored = prefs.getString(QLatin1String(kDeviceIdPref));
    if (stored && !stored->isEmpty()) {
        const QString id = normalizeDeviceId(*stored);
        if (id != *stored) {
            prefs.setString(QLatin1String(kDeviceIdPref), id);
        }
        slot = id;
        return id;
    }
    QString platformId;
    try {
        platformId = machineIdOrThrow();
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[DeviceIdentity] resolve failed: ") + QString::fromUtf8(e.what()));
        platformId = fallbackMachineId();
    }
    // The process id is joined on before normalization: "abc" in process 4321 gives "abc_4321". It
    // counts towards the 100 units, and in a longer text it becomes part of what is hashed.
    const QString id = normalizeDeviceId(platformId + QStringLiteral("_") +
                                         QString::number(Platform::instance().processes().currentPid()));
    prefs.setString(QLatin1String(kDeviceIdPref), id);
    slot = id;
    debugConsolePrint(QStringLiteral("[DeviceIdentity] resolved: ") + id);
    return id;
}

QString DeviceIdentity::platformName() {
    ChatSdk::instance();
    return PlatformInfo::osType();
}

QString DeviceIdentity::clientVersion() {
    ChatSdk::instance();
    return readClientVersion();
}

QString DeviceIdentity::deviceName() {
    ChatSdk::instance();
    return PlatformInfo::deviceName();
}

void DeviceIdentity::resetForTests() { instanceIdSlot().clear(); }

QString PlatformInfo::osType() {
    // The client reports the system it runs on.
#ifdef _WIN32
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QString PlatformInfo::deviceName() {
    // Each exception moves on to the next source: computer name, host name, fixed text. An empty
    // name returned without an exception is accepted as it is.
    auto& machine = Platform::instance().machine();
    try {
        return QString::fromStdString(machine.computerName());
    } catch (const std::exception&) {
    }
    try {
        return QString::fromStdString(machine.hostName());
    } catch (const std::exception&) {
    }
    return QStringLiteral("Unknown Device");
}

QString readClientVersion() {
    try {
        const auto info = Platform::instance().executable().version();
        // Missing version information, an empty version and an exception all end in "unknown". An
        // empty build number still leaves the plus sign, as in "2.1+".
        if (!info || info->version.empty()) {
            return QStringLiteral("unknown");
        }
        return QString::fromStdString(info->version) + QStringLiteral("+") + QString::fromStdString(info->build);
    } catch (const std::exception&) {
        return QStringLiteral("unknown");
    }
}

}  // namespace qv
