/*
 * Completes the do-nothing coroutines at once with neutral answers, so a caller can await them
 * just as it would real services.
 */
#include "features/calls/call_environment.h"

namespace qv::calls {

QCoro::Task<QString> NoCallSignalling::restoreUserId() { co_return QString(); }

QCoro::Task<std::optional<QVariantMap>> NoCallRecordStore::lookupPeerConversation(QString) { co_return std::nullopt; }

QCoro::Task<void> NoCallRecordStore::saveCallRecord(QVariantMap) { co_return; }

QCoro::Task<void> NoCallMediaDevices::attachDevices(platform::RtcEngine*) { co_return; }

QCoro::Task<bool> NoCallMediaDevices::autoOpenCamera() { co_return false; }

// True, because false would read as a refused permission.
QCoro::Task<bool> NoCallMediaDevices::ensurePermissions() { co_return true; }

}  // namespace qv::calls
