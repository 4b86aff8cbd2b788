#pragma once

// The session's preferences for tests: reads answer from values, every
// call is written to log ("get:<key>", "pref:<key>=<value>",
// "removePrefs:<keys>"); a removal answers what the test sets.

#include <QMap>
#include <QStringList>
#include <functional>

#include "features/account/session_preferences.h"

namespace qv::test {

struct FakeSessionPreferences : SessionPreferences {
    explicit FakeSessionPreferences(QStringList* log) : log(log) {}

    QStringList* log;
    QMap<QString, QString> values;
    std::function<QCoro::Task<void>(QStringList keys)> removing;

    std::optional<QString> preference(QString key) override {
        log->append("get:" + key);
        if (!values.contains(key)) return std::nullopt;
        return values.value(key);
    }
    QCoro::Task<void> setPreference(QString key, QString value) override {
        log->append("pref:" + key + "=" + value);
        co_return;
    }
    QCoro::Task<void> removePreferences(QStringList keys) override {
        if (removing) {
            co_await removing(std::move(keys));
            co_return;
        }
        log->append("removePrefs:" + keys.join(','));
    }
};

}  // namespace qv::test
