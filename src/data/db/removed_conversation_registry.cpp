/*
 * Remembers for a limited time which conversations an account removed, and filters them out of
 * lists. Each account has one preferences entry, a JSON object from conversation id to the time in
 * milliseconds when the mark ends. The public methods go through load(), which leaves out ended
 * marks, so callers need only ask whether an id is present. A mere query can therefore write to
 * the preferences, when it finds marks to prune.
 */
#include "data/db/removed_conversation_registry.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "data/db/im_database.h"

namespace qv {
namespace {

using Entries = QHash<QString, qint64>;

// An unreadable entry is an empty set (and is left as it is).
std::optional<Entries> decode(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    Entries entries;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue v = it.value();
        // A null gets the end time 0, which load() takes as long past and prunes. A value of
        // another kind than null or number makes the whole set unreadable, not just its own entry.
        if (v.isNull() || v.isUndefined()) {
            entries.insert(it.key(), 0);
        } else if (v.isDouble()) {
            const double d = v.toDouble();
            if (!std::isfinite(d)) return std::nullopt;
            entries.insert(it.key(), static_cast<qint64>(d));
        } else {
            return std::nullopt;
        }
    }
    return entries;
}

QCoro::Task<void> store(QString key, Entries entries) {
    // An empty set removes the key, so an account whose marks have all ended leaves nothing
    // behind.
    if (entries.isEmpty()) {
        co_await prefsRemove(key);
        co_return;
    }
    QJsonObject object;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        object.insert(it.key(), QJsonValue(it.value()));
    }
    co_await prefsSetString(key, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

// The live entries; a set that shrank on the way is stored pruned.
QCoro::Task<Entries> load(QString key) {
    const std::optional<QString> text = co_await prefsGetString(key);
    if (!text || text->isEmpty()) {
        co_return {};
    }
    const std::optional<Entries> stored = decode(*text);
    // Not written back here, but markRemoved() starts from this empty set and then replaces the
    // unreadable text.
    if (!stored) {
        co_return {};
    }
    const qint64 now = Clock::instance().nowMs();
    Entries live;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        // A mark made at 1000 with a window of 500 ends at 1500: it holds at 1499 and is gone at
        // 1500.
        if (it.value() > now) live.insert(it.key(), it.value());
    }
    // Entries are only ever dropped on the way, so an equal size means nothing changed and the
    // write is spared.
    if (live.size() < stored->size()) {
        co_await store(key, live);
    }
    co_return live;
}

}  // namespace

RemovedConversationRegistry& RemovedConversationRegistry::instance() {
    // Created at first use and never deleted, so it stays valid while other static objects are
    // destroyed at exit. The account is asked for on each call, which lets one registry follow a
    // change of user.
    static RemovedConversationRegistry* registry =
        new RemovedConversationRegistry([] { return ImDatabase::instance().currentUserId(); });
    return *registry;
}

RemovedConversationRegistry::RemovedConversationRegistry(AccountProvider account) : account_(std::move(account)) {}

QString RemovedConversationRegistry::keyFor(const QString& accountId) {
    return QStringLiteral("removed_conversation_ids:") + accountId;
}

QCoro::Task<void> RemovedConversationRegistry::markRemoved(QString conversationId, qint64 windowMs) {
    // Read once, before the first await, so that loading and storing use the same account's key
    // even if the user changes meanwhile.
    const QString account = account_();
    if (conversationId.isEmpty() || account.isEmpty()) {
        co_return;
    }
    const QString key = keyFor(account);
    Entries entries = co_await load(key);
    // Marking an id again replaces its end time, so the window restarts from now, even when the
    // new one is shorter.
    entries.insert(conversationId, Clock::instance().nowMs() + windowMs);
    co_await store(key, entries);
}

QCoro::Task<bool> RemovedConversationRegistry::isRemoved(QString conversationId) {
    const QString account = account_();
    if (conversationId.isEmpty() || account.isEmpty()) {
        co_return false;
    }
    const Entries entries = co_await load(keyFor(account));
    co_return entries.contains(conversationId);
}

QCoro::Task<QVariantList> RemovedConversationRegistry::filterRemoved(QVariantList conversations) {
    const QString account = account_();
    if (conversations.isEmpty() || account.isEmpty()) {
        co_return conversations;
    }
    const Entries entries = co_await load(keyFor(account));
    if (entries.isEmpty()) {
        co_return conversations;
    }
    QVariantList kept;
    for (const QVariant& item : conversations) {
        const QVariantMap map = item.toMap();
        QVariant id = map.value(QStringLiteral("id"));
        // Items may carry their id under either key; "id" goes first, and "conversationId" is read
        // only when that is null.
        if (isNullValue(id)) id = map.value(QStringLiteral("conversationId"));
        const QString text = toStringOrEmpty(id);
        // An item without a usable id cannot be matched to a mark, so it is kept. The items kept
        // stay unchanged and in order.
        if (text.isEmpty() || !entries.contains(text)) {
            kept.append(item);
        }
    }
    co_return kept;
}

}  // namespace qv
