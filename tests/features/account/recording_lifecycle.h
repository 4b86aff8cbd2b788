#pragma once

#include <QStringList>
#include <stdexcept>

#include "features/account/account_lifecycle.h"

namespace qv::test {

inline QCoro::Task<void> recorded(QStringList* log, QString entry) {
    log->append(entry);
    co_return;
}

inline QCoro::Task<void> failing(QString what) {
    throw std::runtime_error(what.toStdString());
    co_return;
}

// A lifecycle whose every slot writes what it was called with.
inline AccountLifecycle recordingLifecycle(QStringList* log) {
    AccountLifecycle lc;
    lc.getPreference = [log](QString key) -> std::optional<QString> {
        log->append("get:" + key);
        return key == QLatin1String("userId") ? std::optional<QString>(QStringLiteral("42")) : std::nullopt;
    };
    lc.setPreference = [log](QString k, QString v) { return recorded(log, "pref:" + k + "=" + v); };
    lc.removePreferences = [log](QStringList keys) { return recorded(log, "removePrefs:" + keys.join(',')); };
    lc.writeToken = [log](QString t) { return recorded(log, "writeToken:" + t); };
    lc.writeUserId = [log](QString id) { return recorded(log, "writeUserId:" + id); };
    lc.clearCredentials = [log] { return recorded(log, "clearCredentials"); };
    lc.setHttpToken = [log](QString t) { log->append("httpToken:" + t); };
    lc.clearHttpToken = [log] { log->append("clearHttpToken"); };
    lc.setCrashUser = [log](QString id, std::optional<QString> name) {
        log->append("crashUser:" + id + "/" + name.value_or("(none)"));
    };
    lc.clearCrashUser = [log] { log->append("clearCrashUser"); };
    lc.switchStoreUser = [log](QString id) { return recorded(log, "switchStore:" + id); };
    lc.closeStore = [log] { return recorded(log, "closeStore"); };
    lc.resetConnection = [log] { log->append("reset"); };
    lc.connect = [log](QString t) { return recorded(log, "connect:" + t); };
    lc.disconnect = [log] { log->append("disconnect"); };
    lc.isPushAvailable = [] { return false; };
    lc.registerPush = [log] { return recorded(log, "registerPush"); };
    lc.unregisterPush = [log] { return recorded(log, "unregisterPush"); };
    lc.saveAccount = [log](SavedAccount a) {
        return recorded(log, "saveAccount:" + a.userId + "/" + a.username + "/" + a.displayName + "/" +
                                 a.avatarUrl.value_or("(null)"));
    };
    lc.savePassword = [log](QString id, QString pw) { return recorded(log, "savePassword:" + id + "/" + pw); };
    lc.recordActiveSession = [log](QString id) { return recorded(log, "recordSession:" + id); };
    lc.removeActiveSession = [log](QString id) { return recorded(log, "removeSession:" + id); };
    return lc;
}

}  // namespace qv::test
