#pragma once

#include <QString>

namespace qv {

// Trimmed; empty -> "unknown-device"; over 100 UTF-16 units -> the lowercase
// MD5 of the trimmed text's UTF-8 bytes.
QString normalizeDeviceId(const QString& text);
// The same after the SDK guard.
QString normalizeDeviceIdChecked(const QString& text);

QString truncate50(const QString& text);
QString textOrUnknown(const QString& text);
QString deviceNameOrUnknown(const QString& text);

// The machine id, or (when the device information cannot be read) the host
// name, "-" and the time in microseconds.
QString resolvePlatformMachineId();

// The stable id of this machine, shared by every instance and every run:
// kept in "quorvane_device_id.txt" in the application-support folder (in
// the preferences when that file cannot be used).
class DeviceId {
public:
    static QString get();
    // The id once get() has resolved it in this process, else empty.
    static QString cached();
    static void resetForTests();
};

// The id of this running instance, the device name, the platform name and
// the client version, each a bounded text.
class DeviceIdentity {
public:
    static QString resolveDeviceId();
    static QString platformName();   // guarded
    static QString clientVersion();  // guarded
    static QString deviceName();     // guarded
    static void resetForTests();
};

namespace PlatformInfo {
QString osType();
QString deviceName();
}  // namespace PlatformInfo

// "<version>+<build>" of the running executable, "unknown" when unreadable.
QString readClientVersion();

}  // namespace qv
