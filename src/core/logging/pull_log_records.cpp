/*
 * Keeps commands and outcomes as compact JSON in the preferences store, each under a prefix
 * followed by the request id. writePending() records a command and clearPending() takes it away;
 * whatever still stands at the next start is found by resumePending(), which fails entries past
 * their age limit and hands the others to handleCommand() again. Results and failures share
 * saveOutcome(), which stamps the time and drops the oldest beyond kKeptOutcomes, and
 * readOutcome(), which removes that stamp. Storage trouble does not reach the caller: reads give
 * nullopt, and writes are skipped or end in a printed line.
 */
#include "core/logging/pull_log.h"

// What a log pull keeps between runs: the command being executed (resumed or
// expired at the next start) and the outcomes of the last requests.

#include <algorithm>

#include <QJsonDocument>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/logging/processed_request_store.h"
#include "core/logging/pull_log_text.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"

namespace qv {

using pull_log::print;
using pull_log::textForm;

void PullLog::writePending(const QString& requestId, const QVariantMap& command) {
    try {
        ChatSdk::instance();
        // The start time is what resumePending() measures the age from. The whole command is
        // stored, because a resumed run has nothing else to work from.
        const QJsonObject entry{{"cmd", QJsonObject::fromVariantMap(command)},
                                {"status", QStringLiteral("executing")},
                                {"startedAt", Clock::instance().nowMs()}};
        PreferencesStore::backend().setString(kPendingPrefix + requestId,
                                              QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact)));
    } catch (...) {
        print(QStringLiteral("writePending failed: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<void> PullLog::clearPending(QString requestId) {
    try {
        // The id is marked before the entry is removed, so an exit between the two steps leaves a
        // marked id with its entry rather than no trace of the request. The separate try blocks
        // let the removal go ahead even when marking fails.
        auto mark = processed_.markProcessed(requestId);
        co_await std::move(mark);
    } catch (...) {
    }
    try {
        PreferencesStore::backend().remove(kPendingPrefix + requestId);
    } catch (...) {
    }
}

namespace {

// An absent key, empty text, text that is not a JSON object and a throwing store all give nullopt,
// so callers cannot tell them apart and treat each as having no usable entry.
std::optional<QJsonObject> readObject(const QString& key) {
    try {
        const std::optional<QString> text = PreferencesStore::backend().getString(key);
        if (!text || text->isEmpty()) {
            return std::nullopt;
        }
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
        if (!doc.isObject()) {
            return std::nullopt;
        }
        return doc.object();
    } catch (...) {
        return std::nullopt;
    }
}

// A failed write is dropped silently; the caller learns of it only by reading the key back.
void writeObject(const QString& key, const QJsonObject& object) {
    try {
        PreferencesStore::backend().setString(key,
                                              QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } catch (...) {
    }
}

}  // namespace

namespace {

const QString kSavedAtKey = QStringLiteral("savedAt");

// The stored outcome without its bookkeeping.
std::optional<QJsonObject> readOutcome(const QString& key) {
    std::optional<QJsonObject> object = readObject(key);
    if (object) {
        object->remove(kSavedAtKey);
    }
    return object;
}

}  // namespace

// Writes the record first and prunes afterwards, so the new entry takes part in the count. A
// "savedAt" already in the record is overwritten by the stamp and is gone again on reading. Saving
// the same id twice under one prefix replaces the entry instead of adding one.
void PullLog::saveOutcome(const QString& prefix, const QString& requestId, QJsonObject record) {
    record.insert(kSavedAtKey, Clock::instance().nowMs());
    writeObject(prefix + requestId, record);
    try {
        PreferencesBackend& prefs = PreferencesStore::backend();
        struct Entry {
            qint64 savedAt;
            QString key;
        };
        QList<Entry> entries;
        for (const QString& key : prefs.getKeys()) {
            if (!key.startsWith(prefix)) {
                continue;
            }
            // An entry of an older version has no time: it counts as oldest.
            const std::optional<QJsonObject> stored = readObject(key);
            // An entry that cannot be read also gets time 0, so damaged ones are among the first
            // to be pruned.
            const QJsonValue at = stored ? stored->value(kSavedAtKey) : QJsonValue();
            entries.append(Entry{at.isDouble() ? static_cast<qint64>(at.toDouble()) : 0, key});
        }
        if (entries.size() <= kKeptOutcomes) {
            return;
        }
        // Newest first; the one just written stays whatever the clock did.
        const QString written = prefix + requestId;
        // Were kKeptOutcomes 2 and the new entry stamped 100 after the clock was set back, with
        // others at 500 and 400, the order would be 100, 500, 400 and the one at 400 would go.
        // Equal times are settled by the key, which keeps the order strict as std::sort requires.
        std::sort(entries.begin(), entries.end(), [&written](const Entry& a, const Entry& b) {
            if ((a.key == written) != (b.key == written)) {
                return a.key == written;
            }
            if (a.savedAt != b.savedAt) {
                return a.savedAt > b.savedAt;
            }
            return a.key > b.key;
        });
        for (qsizetype i = kKeptOutcomes; i < entries.size(); ++i) {
            prefs.remove(entries[i].key);
        }
    } catch (...) {
        print(QStringLiteral("prune ") + prefix + QStringLiteral(" failed: ") +
              describeException(std::current_exception()));
    }
}

void PullLog::saveResult(const QString& requestId, const QJsonObject& record) {
    saveOutcome(kResultPrefix, requestId, record);
}

std::optional<QJsonObject> PullLog::loadResult(const QString& requestId) const {
    return readOutcome(kResultPrefix + requestId);
}

void PullLog::saveFailure(const QString& requestId, const QString& code, const QString& message) {
    saveOutcome(kFailurePrefix, requestId, QJsonObject{{"errorCode", code}, {"errorMsg", message}});
}

std::optional<QJsonObject> PullLog::loadFailure(const QString& requestId) const {
    return readOutcome(kFailurePrefix + requestId);
}

// Each entry has its own try block, so one bad entry does not keep the rest from being handled.
// The copy of alive_ lives in the coroutine and can still be read after the object is gone.
QCoro::Task<void> PullLog::resumePending() {
    auto alive = alive_;
    try {
        ChatSdk::instance();
        PreferencesBackend& prefs = PreferencesStore::backend();
        QStringList keys;
        for (const QString& key : prefs.getKeys()) {
            if (key.startsWith(kPendingPrefix)) {
                keys.append(key);
            }
        }
        // The keys are gathered before any entry is removed, and sorting makes the order
        // independent of how the store lists them.
        keys.sort();
        for (const QString& key : keys) {
            QString failure;
            bool failed = false;
            try {
                const std::optional<QJsonObject> entry = readObject(key);
                if (!entry) {
                    prefs.remove(key);
                    continue;
                }
                // A missing or non-numeric start time reads as 0, which lands the entry in the
                // expired branch.
                const qint64 startedAt = static_cast<qint64>(entry->value(QStringLiteral("startedAt")).toDouble());
                const QJsonValue cmdValue = entry->value(QStringLiteral("cmd"));
                const QVariantMap cmd = cmdValue.isObject() ? cmdValue.toObject().toVariantMap() : QVariantMap();
                const QString cmdId = textForm(cmd.value(QStringLiteral("requestId")));
                // The comparison is strict: an entry exactly kPendingTtlMs old is still resumed.
                if (startedAt < Clock::instance().nowMs() - kPendingTtlMs) {
                    // When the stored command names no id, the rest of the key after the prefix
                    // serves instead, since writePending() built the key from the id.
                    const QString id = !cmdId.isEmpty() ? cmdId : key.mid(kPendingPrefix.size());
                    if (!id.isEmpty()) {
                        const QString code = QStringLiteral("EXPIRED_LOCAL");
                        const QString message = QStringLiteral("pending ttl expired on cold start");
                        reportFailure(id, code, message);
                        saveFailure(id, code, message);
                        try {
                            auto mark = processed_.markProcessed(id);
                            co_await std::move(mark);
                        } catch (...) {
                        }
                        // The object may have been destroyed during the wait. Leaving here keeps
                        // the pending entry in the store, as its removal comes after this check.
                        if (!*alive) {
                            co_return;
                        }
                    }
                    prefs.remove(key);
                } else if (!cmdId.isEmpty()) {
                    print(QStringLiteral("resume pending requestId=") + cmdId);
                    // Started without waiting, so the loop moves on to the next entry at once. The
                    // entry stays in the store at this point, unlike in the other branches.
                    spawn(handleCommand(cmd), QStringLiteral("pull log resume"));
                } else {
                    prefs.remove(key);
                }
            } catch (...) {
                failed = true;
                failure = describeException(std::current_exception());
            }
            if (failed) {
                print(QStringLiteral("resume entry ") + key + QStringLiteral(" failed: ") + failure);
                try {
                    // An entry that threw is removed, or it would come up again at every start.
                    prefs.remove(key);
                } catch (...) {
                }
            }
        }
    } catch (...) {
        print(QStringLiteral("resumePending failed: ") + describeException(std::current_exception()));
    }
}

}  // namespace qv
