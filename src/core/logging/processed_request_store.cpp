/*
 * Remembers the ids of handled requests with the time of each, stored as one JSON object under a
 * single preference key. Asking about an id or marking one loads the map first, unless it is
 * already there; marking then writes the whole map back. The coroutines contain no co_await, so
 * their work runs through without a pause.
 */
#include "core/logging/processed_request_store.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"

namespace qv {

QString maskIdentifier(const QString& text) {
    if (text.size() <= 8) {
        return text;
    }
    // "0123456789abcdef" gives "0123...cdef". Masking that result again changes nothing, so a text
    // may pass through twice.
    return text.left(4) + QStringLiteral("...") + text.right(4);
}

ProcessedRequestStore& ProcessedRequestStore::instance() {
    static ProcessedRequestStore* store = new ProcessedRequestStore();  // lives for the process
    return *store;
}

void ProcessedRequestStore::loadNow() {
    // An empty map_ means "not loaded yet", which differs from a loaded map without entries.
    if (map_) {
        return;
    }
    QHash<QString, qint64> entries;
    try {
        ChatSdk::instance();
        const std::optional<QString> stored = PreferencesStore::backend().getString(kPreferenceKey);
        if (!stored || stored->isEmpty()) {
            map_ = entries;
            return;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
        if (doc.isObject()) {
            const QJsonObject object = doc.object();
            for (auto it = object.begin(); it != object.end(); ++it) {
                const QJsonValue value = it.value();
                if (!value.isDouble()) {
                    continue;
                }
                const double number = value.toDouble();
                const auto whole = static_cast<qint64>(number);
                // 1.5 is cut to 1, no longer equals the number read, and is skipped.
                if (static_cast<double>(whole) != number) {
                    continue;  // integers only
                }
                entries.insert(it.key(), whole);
            }
        }
        const qint64 cutoff = Clock::instance().nowMs() - kKeepMs;
        for (auto it = entries.begin(); it != entries.end();) {
            // erase() returns the following entry, so the iterator moves on exactly once either
            // way. An entry exactly kKeepMs old stays.
            it = it.value() < cutoff ? entries.erase(it) : std::next(it);
        }
        // Must come before persistNow(), which writes map_: while it is unset, an empty object
        // would replace the stored entries.
        map_ = entries;
        persistNow();
    } catch (...) {
        debugConsolePrint(QStringLiteral("[ProcessedRequestStore] load failed: ") +
                          describeException(std::current_exception()));
        // Set even after a failure, since isProcessed and markProcessed dereference map_ without a
        // test.
        map_ = QHash<QString, qint64>();
    }
}

void ProcessedRequestStore::persistNow() {
    try {
        ChatSdk::instance();
        QJsonObject object;
        if (map_) {
            for (auto it = map_->cbegin(); it != map_->cend(); ++it) {
                object.insert(it.key(), it.value());
            }
        }
        PreferencesStore::backend().setString(kPreferenceKey,
                                              QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } catch (...) {
        debugConsolePrint(QStringLiteral("[ProcessedRequestStore] persist failed: ") +
                          describeException(std::current_exception()));
    }
}

QCoro::Task<void> ProcessedRequestStore::load() {
    loadNow();
    co_return;
}

QCoro::Task<void> ProcessedRequestStore::persist() {
    persistNow();
    co_return;
}

QCoro::Task<bool> ProcessedRequestStore::isProcessed(QString requestId) {
    loadNow();
    co_return map_->contains(requestId);
}

QCoro::Task<void> ProcessedRequestStore::markProcessed(QString requestId) {
    loadNow();
    map_->insert(requestId, Clock::instance().nowMs());
    persistNow();
    co_return;
}

}  // namespace qv
