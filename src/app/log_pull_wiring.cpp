/*
 * Answers remote log pulls with a picture of the client's local state. A pull command reaches the
 * client, which passes it to the process's PullLog; messages go back as text frames on the same
 * client, and the snapshot is read through one provider coroutine for each section. The providers
 * catch their own read failures and answer with zeros, an empty array or an error object, so one
 * broken section need not cost the others. User and conversation ids in the conversation and
 * sign-in sections are masked.
 */
#include "app/log_pull_wiring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "core/base/spawn.h"
#include "core/boot/logger_wiring.h"
#include "core/logging/processed_request_store.h"
#include "core/logging/pull_log.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"
#include "data/db/conversation_dao.h"
#include "data/db/im_database.h"
#include "data/db/message_dao.h"
#include "data/db/resync_marker_store.h"
#include "im/ws/pull_log_commands.h"
#include "im/ws/ws_client.h"

namespace qv::app {
namespace {

constexpr int kSnapshotConversations = 30;

// Expects the exception being handled, so the providers call it from inside their catch blocks.
QJsonObject errorObject(std::exception_ptr error) {
    return QJsonObject{{QStringLiteral("error"), describeException(error)}};
}

// An absent text becomes an invalid QVariant, which QJsonValue::fromVariant turns into JSON null
// rather than an empty string.
QVariant textOrNull(const std::optional<QString>& text) { return text ? QVariant(*text) : QVariant(); }

// The two counts have separate try blocks, so one failed read leaves the other intact: if counting
// messages throws and there are 12 conversations, the answer is messageCount 0 and
// conversationCount 12. A 0 can thus mean a failed read as well as an empty store.
QCoro::Task<QJsonValue> dbProvider(ImDatabase* db) {
    qint64 messages = 0;
    qint64 conversations = 0;
    try {
        auto count = db->messages().countMessages();
        messages = co_await std::move(count);
    } catch (...) {
        messages = 0;
    }
    try {
        auto list = db->conversations().getConversationList();
        const QVariantList rows = co_await std::move(list);
        conversations = rows.size();
    } catch (...) {
        conversations = 0;
    }
    co_return QJsonObject{{"messageCount", messages}, {"conversationCount", conversations}};
}

// Reports the first conversations in the order the store lists them. Unlike the providers that
// answer with an error object, a failure here gives an empty array, so the section keeps its type.
QCoro::Task<QJsonValue> conversationsProvider(ImDatabase* db) {
    QJsonArray out;
    try {
        ChatSdk::instance();
        auto list = db->conversations().getConversationList();
        const QVariantList rows = co_await std::move(list);
        for (const QVariant& value : rows) {
            // Caps the report, not the query: with 45 rows all are loaded, and the loop stops at
            // the 31st with 30 written.
            if (out.size() >= kSnapshotConversations) {
                break;
            }
            const QVariantMap row = value.toMap();
            // A column missing from the row gives an invalid value and so JSON null, which keeps
            // every key present.
            auto column = [&row](const char* name) { return QJsonValue::fromVariant(row.value(QLatin1String(name))); };
            out.append(QJsonObject{
                {"id", maskIdentifier(toStringOrEmpty(row.value("id")))},
                {"type", column("type")},
                {"unread", column("unread_count")},
                {"lastMessageTime", column("last_message_time")},
                {"readSeqId", column("read_seq_id")},
                {"myDeviceReadSeqId", column("my_device_read_seq_id")},
                {"peerReadSeqId", column("peer_read_seq_id")},
                {"serverMaxSeqId", column("server_max_seq_id")},
                {"maxSeqId", column("max_seq_id")},
                {"peerUserId", maskIdentifier(toStringOrEmpty(row.value("peer_user_id")))},
            });
        }
    } catch (...) {
        // Drops the rows already written, so a half-built list is never reported.
        out = QJsonArray();
    }
    co_return out;
}

QCoro::Task<QJsonValue> syncCursorsProvider(ImDatabase* db) {
    try {
        // The result is not used; the call stands inside the try so that an exception from it
        // becomes the error object.
        ChatSdk::instance();
        qint64 maxTime = 0;
        // Has its own handler so that a failed query costs only this value: the time falls back to
        // 0 and the last sign-in is still reported.
        try {
            auto read = db->conversations().getMaxLastMessageTime();
            maxTime = co_await std::move(read);
        } catch (...) {
            maxTime = 0;
        }
        const std::optional<qint64> lastAuth =
            PreferencesStore::backend().getInt(QStringLiteral("last_auth_success_at"));
        co_return QJsonObject{{"maxLastMessageTime", maxTime},
                              {"lastAuthSuccessAt", lastAuth ? QJsonValue(*lastAuth) : QJsonValue()}};
    } catch (...) {
        co_return errorObject(std::current_exception());
    }
}

// Awaits nothing and is a coroutine only to fit the interface, so the four values are read in one
// go without a suspension between them.
QCoro::Task<QJsonValue> webSocketProvider(WsClient* ws) {
    try {
        co_return QJsonObject{{"isConnected", ws->isConnected()},
                              {"isAuthenticated", ws->isAuthenticated()},
                              {"status", wsStatusText(ws->status())},
                              {"nodeId", QJsonValue::fromVariant(textOrNull(ws->nodeId()))}};
    } catch (...) {
        co_return errorObject(std::current_exception());
    }
}

// The total comes from the store's own sum, so it also covers conversations beyond the 30 listed
// in the conversations section.
QCoro::Task<QJsonValue> chatListProvider(ImDatabase* db) {
    try {
        auto sum = db->conversations().sumUnreadCount();
        const qint64 total = co_await std::move(sum);
        co_return QJsonObject{{"totalUnread", total}};
    } catch (...) {
        co_return errorObject(std::current_exception());
    }
}

// Whether a session token is stored anywhere this client keeps one: the
// protected store, or one of the plain entries an older version used. Only
// reads; moving a legacy token is the job of the sign-in path.
QCoro::Task<QJsonValue> authProvider() {
    try {
        ChatSdk::instance();
        // An empty stored string counts as no token.
        auto nonEmpty = [](const std::optional<QString>& t) { return t && !t->isEmpty(); };
        bool hasToken = nonEmpty(loadToken());
        PreferencesBackend& prefs = PreferencesStore::backend();
        const QStringList legacyEntries{QLatin1String(SecureStorage::kLegacyToken), QStringLiteral("token")};
        for (const QString& legacy : legacyEntries) {
            if (!hasToken) {
                // Older entries are read only until a token is found. A failed read has an empty
                // optional to fall back on, which counts as no token.
                hasToken = nonEmpty(orDefault([&] { return prefs.getString(legacy); }, std::optional<QString>()));
            }
        }
        // Only the yes or no goes into the report, not the token itself.
        co_return QJsonObject{{"hasToken", hasToken}, {"userId", maskIdentifier(storedUserId())}};
    } catch (...) {
        co_return errorObject(std::current_exception());
    }
}

QCoro::Task<QStringList> dirtyConversationIds() {
    auto read = ResyncMarkerStore::instance().getDirtyConversationIds();
    const QSet<QString> ids = co_await std::move(read);
    QStringList list(ids.begin(), ids.end());
    // A QSet has no fixed order; sorting makes two snapshots with the same markers list them
    // alike.
    list.sort();
    co_return list;
}

// The pull's messages go out as compact JSON text frames on the client.
class WsPullLogReplies final : public PullLogReplies {
public:
    // Keeps a plain reference, so the client must outlive this object.
    explicit WsPullLogReplies(WsClient& ws) : ws_(ws) {}
    void send(const QJsonObject& message) override {
        ws_.send(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }

private:
    WsClient& ws_;
};

// The local state read from the store, the client and the preferences.
class StoreLocalStateSources final : public LocalStateSources {
public:
    // The providers are given the addresses of the store and the client rather than this object. A
    // read still waiting therefore does not need the sources, but it does need the store or client
    // it reads.
    StoreLocalStateSources(ImDatabase& db, WsClient& ws) : db_(db), ws_(ws) {}
    QCoro::Task<QJsonValue> db() override { return dbProvider(&db_); }
    QCoro::Task<QJsonValue> conversations() override { return conversationsProvider(&db_); }
    QCoro::Task<QJsonValue> syncCursors() override { return syncCursorsProvider(&db_); }
    QCoro::Task<QJsonValue> webSocket() override { return webSocketProvider(&ws_); }
    QCoro::Task<QJsonValue> chatList() override { return chatListProvider(&db_); }
    QCoro::Task<QJsonValue> auth() override { return authProvider(); }
    QCoro::Task<QStringList> resyncMarkers() override { return dirtyConversationIds(); }

private:
    ImDatabase& db_;
    WsClient& ws_;
};

// The process's executor, once the loggers' wiring has made it.
class ProcessPullLogCommands final : public PullLogCommands {
public:
    bool ready() const override { return PullLog::instance() != nullptr; }
    void run(const QVariantMap& command) override {
        // Looked up again for each command, since the executor may not exist yet; without one the
        // command is dropped and no reply is sent from here.
        if (PullLog* pull = PullLog::instance()) {
            spawn(pull->handleCommand(command), QStringLiteral("pull log command"));
        }
    }
};

}  // namespace

std::shared_ptr<LocalStateSources> localStateSources(ImDatabase& db, WsClient& ws) {
    return std::make_shared<StoreLocalStateSources>(db, ws);
}

// The client can be given its command object before the executor exists, because that object looks
// the executor up at each call. The replies and snapshot sources refer to ws and db without owning
// them, so both must outlive the returned wiring.
LoggerWiring loggerWiringFor(WsClient& ws, ImDatabase& db) {
    ws.attachPullLogCommands(std::make_shared<ProcessPullLogCommands>());
    LoggerWiring wiring;
    wiring.replies = std::make_shared<WsPullLogReplies>(ws);
    wiring.snapshotSources = localStateSources(db, ws);
    return wiring;
}

}  // namespace qv::app
