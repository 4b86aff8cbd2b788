/*
 * Supplies the plain fallbacks behind the meeting's interfaces: the process's engine with default
 * beauty and the camera left closed, Qt's log for diagnostic lines, and the preference store for
 * settings and the own user id.
 */
#include "features/meetings/meeting_environment.h"

#include <QDebug>

#include "core/sdk/preferences_store.h"
#include "platform/rtc/rtc_engine.h"

namespace qv::meetings {

platform::RtcEngine* NoMeetingRoomDevices::engine() { return platform::RtcEngine::instance(); }

QCoro::Task<void> NoMeetingRoomDevices::attachDevices(platform::RtcEngine*) { co_return; }

QCoro::Task<bool> NoMeetingRoomDevices::autoOpenCamera() { co_return false; }

QCoro::Task<BeautySettings> NoMeetingRoomDevices::savedBeauty() { co_return BeautySettings{}; }

// Without noquote() the line would be printed in quotes and escaped.
void QtLogMeetingConsole::print(const QString& line) { qDebug().noquote() << line; }

QString StoredMeetingPreferences::value(const QString& key) {
    return PreferencesStore::backend().getString(key).value_or(QString());
}

QCoro::Task<QString> NoMeetingSignalling::ownUserId() {
    co_return PreferencesStore::backend().getString(QStringLiteral("userId")).value_or(QString());
}

}  // namespace qv::meetings
