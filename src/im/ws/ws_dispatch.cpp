/*
 * Takes each decoded inbound event from a raw map to its effect. dispatchEvent runs the checks
 * common to the event types, then looks the type up in a handler table and falls back to storing
 * and routing it. Handlers pass the event to the store, the outbox, the sign-in or the connection,
 * and many end by emitting a signal; for routed events routeToStream picks the signal from the
 * type name. A batch goes back through dispatchEvent one element at a time, so its elements meet
 * the same checks as single events. The dispatch coroutines look at a shared alive flag after an
 * await before they touch members again.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "data/db/removed_conversation_registry.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_values.h"
#include "protocol/json_event_decoder.h"

namespace qv {

namespace {

using ws_detail::isMap;
using ws_detail::kCat;
using ws_detail::textOf;

// Types that dispatchEvent lets through while the database has no user. "batch" has to be here so
// that its elements can be judged one by one: in a batch of a "pong" and a "new_message", the
// first is handled and the second dropped.
const QStringList& preAuthAllowed() {
    static const QStringList types{"batch",       "pull_log_cmd",  "media_keys_push", "pong",  "auth_success",
                                   "auth_failed", "force_offline", "force_update",    "error", "new_device_login"};
    return types;
}

// dispatchHandlers() gives each of these types the entry handleCall, so a call type added here
// needs no line in the table. None of them is in preAuthAllowed(), so calls are dropped while
// there is no user.
const QStringList& callTypes() {
    static const QStringList types{"incoming_call",       "call_invite_ack", "call_accepted", "call_rejected",
                                   "call_cancelled",      "call_ended",      "call_busy",     "call_accept_rejected",
                                   "call_target_offline", "my_call_state"};
    return types;
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Whether a server "error" says that the session itself is no longer
// valid. A refusal of one command for lack of rights (forbidden, no
// permission, not an admin) ends that command only, even when its text
// mentions authorisation; so do texts that merely contain the letters
// "auth" ("only the author may edit"). A code, when the server sends one,
// decides before the text.
bool errorEndsTheSession(const QVariantMap& event) {
    // An error that answers one command speaks of that command, whatever
    // its text says ("Unauthorized: not a member"); only an error about the
    // connection's own sign-in speaks of the session.
    const QString requestType = textOf(event.value("requestType"));
    // To be read further, an error must have an empty requestType or exactly "auth", and no
    // requestId. An "auth" error that carries a requestId still counts as the answer to one
    // command.
    if ((!requestType.isEmpty() && requestType != QLatin1String("auth")) ||
        !textOf(event.value("requestId")).isEmpty()) {
        return false;
    }
    // The code on the event itself wins; the one inside data is read only when the outer one is
    // empty.
    QString code = textOf(event.value("code"));
    if (code.isEmpty() && isMap(event.value("data"))) {
        code = textOf(event.value("data").toMap().value("code"));
    }
    // Trimmed and upper-cased because the lists below are compared exactly: " token_expired"
    // becomes "TOKEN_EXPIRED" and matches.
    code = code.trimmed().toUpper();
    static const QStringList refusalCodes{"FORBIDDEN",     "NO_PERMISSION", "PERMISSION_DENIED",
                                          "ACCESS_DENIED", "NOT_ALLOWED",   "403"};
    static const QStringList sessionCodes{"UNAUTHORIZED",
                                          "UNAUTHENTICATED",
                                          "TOKEN_EXPIRED",
                                          "TOKEN_INVALID",
                                          "INVALID_TOKEN",
                                          "SESSION_EXPIRED",
                                          "SESSION_INVALID",
                                          "AUTH_FAILED",
                                          "AUTH_REQUIRED",
                                          "USER_NOT_FOUND",
                                          "401"};
    // A code found in neither list decides nothing: the message text is then examined as if no
    // code had come.
    if (refusalCodes.contains(code)) {
        return false;
    }
    if (sessionCodes.contains(code)) {
        return true;
    }
    const QString lower = textOf(event.value("message")).toLower();
    // Parts of text that mark a refusal, written in lower case to match the lowered message. They
    // must be tried before the session words: "Unauthorized to post here" contains "unauthorized
    // to" and returns false, while the word test below would find "unauthorized" and end the
    // session.
    static const QStringList refusals{"forbidden",
                                      "permission",
                                      "not allowed",
                                      "not permitted",
                                      "denied",
                                      "not authorized to",
                                      "unauthorized to",
                                      "not authorised to",
                                      "unauthorised to",
                                      "no right",
                                      "not an admin",
                                      "not the owner",
                                      "无权",
                                      "权限",
                                      "不允许"};
    for (const QString& refusal : refusals) {
        if (lower.contains(refusal)) {
            return false;
        }
    }
    // Searched as plain substrings, so "Token expired" and "invalid tokens" both end the session,
    // provided no refusal text matched first.
    if (lower.contains(QLatin1String("token")) || lower.contains(QLatin1String("user not found"))) {
        return true;
    }
    static const QStringList sessionWords{"auth",          "authentication",  "authenticate",
                                          "authenticated", "unauthenticated", "unauthorized",
                                          "unauthorised",  "authorization",   "authorisation"};
    // Splits at anything outside a-z, so the words are compared whole. "Auth failed (401)" gives
    // "auth" and "failed" and matches; "author" stays one word and does not equal "auth".
    static const QRegularExpression nonLetters(QStringLiteral("[^a-z]+"));
    const QStringList words = lower.split(nonLetters, Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (sessionWords.contains(word)) {
            return true;
        }
    }
    // An error with no known code and no telling text, an empty message included, leaves the
    // session alone.
    return false;
}

}  // namespace

// Records in the registry that the signed-in user no longer has this group. The conversation id is
// looked for on the event first, then inside its data; without one nothing can be marked and the
// event simply goes on through dispatch.
QCoro::Task<void> WsClient::markRemovedOnGroupExit(QString type, QVariantMap event) {
    QString id = extractConversationId(event).value_or(QString());
    if (id.isEmpty() && isMap(event.value("data"))) {
        id = extractConversationId(event.value("data").toMap()).value_or(QString());
    }
    if (id.isEmpty()) {
        co_return;
    }
    // These three types mark the group whoever caused the event. "group_member_left" can speak of
    // another member, so it counts only when the leaver is the signed-in user.
    if (type == QLatin1String("group_quit_success") || type == QLatin1String("group_disband_success") ||
        type == QLatin1String("group_disbanded")) {
        co_await registry().markRemoved(id);
    } else if (type == QLatin1String("group_member_left") && isMap(event.value("data"))) {
        const QString leaver = textOf(event.value("data").toMap().value("userId"));
        const QString me = signedInUserId();
        // Both ids must be non-empty before they are compared. Otherwise a missing userId and an
        // absent signed-in user would be equal as empty texts, and a group would be marked removed
        // by mistake.
        if (!leaver.isEmpty() && !me.isEmpty() && leaver == me) {
            co_await registry().markRemoved(id);
        }
    }
}

// The steps build on each other without excluding one another: a throttling error schedules a
// retry and still goes on to the outbox, the session test and the stream.
void WsClient::handleServerError(const Inbound& in) {
    const QVariantMap& event = in.event;
    const QString message = textOf(event.value("message"));
    if (message == QLatin1String("server_busy") || message == QLatin1String("rate_limited")) {
        // Stays empty when the server sent no delay or a null one, so the retry code can tell "no
        // delay given" from a delay of 0.
        std::optional<qint64> retryAfter;
        if (event.contains("retryAfterMs") && !event.value("retryAfterMs").isNull()) {
            retryAfter = toIntOr(event.value("retryAfterMs"));
        }
        repair_.retryThrottledSync(textOf(event.value("requestId")), textOf(event.value("requestType")), retryAfter);
    }
    consoleLog(QStringLiteral("[WS] Server returned error: ") + message);
    // An error naming a chat message in flight ends its send: it is failed,
    // its time-out stops and its row stays for a resend.
    outbox_.failOnServerError(textOf(event.value("clientMessageId")));
    if (errorEndsTheSession(event)) {
        forceLogout(message);
    }
    // Reached for session errors too, after forceLogout was called, so listeners hear the error
    // itself in either case.
    Q_EMIT messageEvent(event);
    releaseAuthSuccessSignal();
}

// What each inbound event type does once it has passed the checks common to
// all; a type without an entry is stored and handed to its stream.
const QHash<QString, WsClient::DispatchHandler>& WsClient::dispatchHandlers() {
    // Built once, on the first call, and shared from then on. The entries are member function
    // pointers, so the table holds no client and the caller supplies `this`.
    static const QHash<QString, DispatchHandler> handlers = [] {
        QHash<QString, DispatchHandler> h{
            {QStringLiteral("media_keys_push"), &WsClient::handleMediaKeysPush},
            {QStringLiteral("pong"), &WsClient::handlePong},
            {QStringLiteral("pull_log_cmd"), &WsClient::handlePullLogCommand},
            {QStringLiteral("debug_log_request"), &WsClient::handlePullLogCommand},
            {QStringLiteral("auth_success"), &WsClient::handleAuthSuccess},
            {QStringLiteral("force_offline"), &WsClient::handleForceOffline},
            {QStringLiteral("auth_failed"), &WsClient::handleAuthFailed},
            {QStringLiteral("force_update"), &WsClient::handleForceUpdate},
            {QStringLiteral("error"), &WsClient::handleServerError},
            {QStringLiteral("new_device_login"), &WsClient::handleNewDeviceLogin},
            {QStringLiteral("friend_accepted_notification"), &WsClient::handleFriendAccepted},
            {QStringLiteral("friend_accept_success"), &WsClient::handleFriendAccepted},
            {QStringLiteral("friend_deleted_notification"), &WsClient::handleFriendDeletedNotice},
            {QStringLiteral("friend_request_notification"), &WsClient::handleFriendRequest},
            {QStringLiteral("moment_deleted"), &WsClient::handleMomentDeleted},
            {QStringLiteral("typing_status"), &WsClient::handleTyping},
            {QStringLiteral("presence_response"), &WsClient::handlePresence},
            {QStringLiteral("meeting_ended"), &WsClient::handleMeetingEvent},
            {QStringLiteral("ended_meetings_sync"), &WsClient::handleMeetingEvent},
            {QStringLiteral("message_delete_success"), &WsClient::handleOwnDeletionDone},
            {QStringLiteral("userInfo"), &WsClient::handleUserInfo},
            {QStringLiteral("new_message"), &WsClient::handleNewMessage},
            {QStringLiteral("sync_response"), &WsClient::handleMessagePage},
            {QStringLiteral("v3_query_messages_response"), &WsClient::handleMessagePage},
            {QStringLiteral("v3_batch_sync_response"), &WsClient::handleMessagePage},
            {QStringLiteral("message_sent_ack"), &WsClient::handleSentAck},
            {QStringLiteral("message_send_failed"), &WsClient::handleSendFailed},
        };
        // The call types share one handler, which tells them apart by in.type. insert() would
        // replace an entry of the same name above, so a type should stand in one place only.
        for (const QString& type : callTypes()) {
            h.insert(type, &WsClient::handleCall);
        }
        return h;
    }();
    return handlers;
}

// Takes the event by value because the coroutine suspends and must own the map across its awaits.
// The order of the steps matters: activity is noted even for events that are refused later, and
// nothing is stored or emitted by a handler before the id, removal and sign-in checks have passed.
// batchDepth tells how many batches enclose this event.
QCoro::Task<void> WsClient::dispatchEvent(QVariantMap event, int batchDepth) {
    // Copied before the first await: the coroutine keeps the flag itself and can read it when the
    // client's own members may no longer exist.
    auto alive = alive_;
    connection_.noteInboundActivity();
    outbox_.noteInboundEvent();
    const QString type = textOf(event.value("type"));
    // Changes the map in place, so it must come before the conversation id is read; later steps
    // see the event as this call leaves it.
    normalizeConversationEvent(event);
    if (type != QLatin1String("pong") && type != QLatin1String("ping")) {
        QString conv = textOf(event.value("conversationId"));
        if (conv.isEmpty() && isMap(event.value("data"))) {
            conv = textOf(event.value("data").toMap().value("conversationId"));
        }
        ImLogger::instance().debug(kCat, QStringLiteral("msg received"), {{"type", type}, {"convId", conv}});
        // An event that names no conversation, such as "auth_success", arrives here with an empty
        // text, so isAcceptableConversationId has to accept an empty id or such events would be
        // refused.
        if (!isAcceptableConversationId(conv)) {
            ImLogger::instance().warn(kCat, QStringLiteral("frame refused: malformed conversation id"),
                                      {{"type", type}});
            co_return;
        }
    }
    if (type != QLatin1String("pong")) {
        consoleLog(QStringLiteral("[WS 收到] type=") + type + QLatin1Char('\n') + formatForLog(event));
    }
    // Awaited before shouldSuppress is asked, so a removal that this very event reports is already
    // recorded by then.
    co_await markRemovedOnGroupExit(type, event);
    if (!*alive) {
        co_return;
    }
    const bool suppressed = co_await persistence_.shouldSuppress(type, event);
    if (!*alive) {
        co_return;
    }
    if (suppressed) {
        consoleLog(QStringLiteral("[WS] suppressed ") + type + QStringLiteral(" for removed conversation"));
        co_return;
    }
    // A log tap only: it changes nothing about the dispatch and writes key names, not values. The
    // match is by substring, so "new_device_login" is caught as well through the "log" in "login".
    // It stands before the sign-in check, so these events leave a trace even when they are dropped
    // next.
    if (type.contains(QLatin1String("log")) || type.contains(QLatin1String("pull")) ||
        type.contains(QLatin1String("debug"))) {
        ImLogger::instance().warn(QStringLiteral("PULL_LOG"), QStringLiteral("ws recv tap"),
                                  {{"type", type}, {"topKeys", QStringList(event.keys())}});
    }
    // Asked after the awaits above, so what counts is whether there is a user now, not when the
    // frame arrived.
    if (!db().hasUser() && !preAuthAllowed().contains(type)) {
        consoleLog(QStringLiteral("[WS] drop pre-auth frame (no user): type=") + type);
        co_return;
    }
    // The wrapper itself is neither stored nor routed; only its elements are.
    if (type == QLatin1String("batch")) {
        // Named, not a temporary of the co_await: this compiler leaks the
        // frame of a temporary task whose await ends in an exception.
        auto batch = dispatchBatch(std::move(event), batchDepth);
        co_await std::move(batch);
        co_return;
    }
    // Handlers run to their end before this coroutine does and get a reference to this local. Work
    // they start for later must therefore hold its own copies, not refer to `in`.
    const Inbound in = Inbound::of(type, std::move(event));
    // value() gives a null pointer for a type without an entry, which selects the fallback.
    if (const DispatchHandler handler = dispatchHandlers().value(type)) {
        (this->*handler)(in);
    } else {
        storeAndRoute(in);
    }
}

// The events of a batch, one after the other, as if each had come alone.
QCoro::Task<void> WsClient::dispatchBatch(QVariantMap event, int batchDepth) {
    auto alive = alive_;
    // Bounds the recursion between this method and dispatchEvent. A batch at depth 0 hands its
    // elements depth 1, a batch among those hands on 2, and so on; one that arrives at
    // kMaxBatchDepth is refused whole. The log adds 1 so that it counts levels from one.
    if (batchDepth >= kMaxBatchDepth) {
        ImLogger::instance().warn(kCat, QStringLiteral("batch nested too deep, refused"), {{"depth", batchDepth + 1}});
        co_return;
    }
    // Without a "messages" list this is empty and the batch does nothing. The list is a local of
    // the coroutine, so the elements stay valid across the awaits.
    const QVariantList messages = event.value("messages").toList();
    for (const QVariant& element : messages) {
        // Elements that are not maps are skipped without a log, and the rest of the batch goes on.
        if (isMap(element)) {
            // Awaited one at a time to keep the order. An element refused by a check in
            // dispatchEvent ends only its own dispatch; the loop continues with the next.
            co_await dispatchEvent(element.toMap(), batchDepth + 1);
            if (!*alive) {
                co_return;
            }
        }
    }
}

// Key material is handed to the media key service only; it is never logged
// (see formatForLog) nor put on a stream.
void WsClient::handleMediaKeysPush(const Inbound& in) {
    if (!isMap(in.dataValue)) {
        consoleLog(QStringLiteral("[WS] media_keys_push without data payload"));
    } else {
        Q_EMIT mediaKeysPush(in.data);
    }
}

// A pong skips the id check and the receive logs in dispatchEvent, and it is neither stored nor
// emitted: its one use beyond showing activity is the connection's heartbeat.
void WsClient::handlePong(const Inbound&) { connection_.notePong(); }

// The command is the event with its data's keys on top; a failing executor
// is logged, never thrown into the dispatch.
void WsClient::handlePullLogCommand(const Inbound& in) {
    QVariantMap command = in.event;
    if (isMap(in.dataValue)) {
        // insert() overwrites, so a key in data wins over the same key on the event: with
        // requestId "a" outside and "b" inside, the command carries "b".
        for (auto it = in.data.cbegin(); it != in.data.cend(); ++it) {
            command.insert(it.key(), it.value());
        }
    }
    // Set last because data may hold a "type" of its own, which the loop would have put in place
    // of the event's.
    command.insert("type", in.type);
    ImLogger::instance().info(QStringLiteral("PULL_LOG"), QStringLiteral("ws dispatch"),
                              {{"execReady", pullLogCommands_->ready()},
                               {"usedInner", isMap(in.dataValue)},
                               {"topKeys", QStringList(in.event.keys())},
                               {"cmdKeys", QStringList(command.keys())}});
    // Tested before run(), so a command that comes too early is logged with its requestId and
    // dropped; it is not kept for later.
    if (!pullLogCommands_->ready()) {
        ImLogger::instance().error(QStringLiteral("PULL_LOG"), QStringLiteral("executor not initialized"),
                                   {{"type", in.type}, {"requestId", command.value("requestId")}});
        consoleLog(QStringLiteral("[WS] ") + in.type + QStringLiteral(" received but executor not initialized"));
        return;
    }
    try {
        pullLogCommands_->run(command);
    } catch (...) {
        const QString error = describeException(std::current_exception());
        consoleLog(QStringLiteral("[WS] ") + in.type + QStringLiteral(" dispatch failed: ") + error);
        ImLogger::instance().error(QStringLiteral("PULL_LOG"), QStringLiteral("ws dispatch failed"),
                                   {{"type", in.type}, {"err", error}});
    }
}

void WsClient::handleAuthSuccess(const Inbound& in) { signIn_.onAuthSuccess(in.event); }

void WsClient::handleForceOffline(const Inbound& in) {
    QString reason = textOf(in.event.value("message"));
    // The logout needs a reason to pass on even when the server sent no message.
    if (reason.isEmpty()) {
        reason = QStringLiteral("您的账号在其他设备上登录");
    }
    ImLogger::instance().warn(kCat, QStringLiteral("force offline"), {{"reason", reason}});
    forceLogout(reason);
}

void WsClient::handleAuthFailed(const Inbound& in) { signIn_.onAuthFailed(in.event); }

// The reason carries the update's link, text and kind for the update prompt.
void WsClient::handleForceUpdate(const Inbound& in) {
    QString message = textOf(in.data.value("message"));
    if (message.isEmpty()) {
        message = QStringLiteral("请更新客户端");
    }
    // Five parts joined by "|" in a fixed order: marker, link, text, forceUpdate, inAppUpdate.
    // Link "u", text "m", forceUpdate true and inAppUpdate false give
    // "force_update|u|m|true|false". Whoever reads the reason depends on the marker and on this
    // order, so both must change together with the reader.
    const QString reason = QStringLiteral("force_update|") + textOf(in.data.value("updateUrl")) + "|" + message + "|" +
                           boolText(toBoolDefaultTrue(in.data.value("forceUpdate"))) + "|" +
                           boolText(toBoolDefaultTrue(in.data.value("inAppUpdate")));
    forceLogout(reason);
}

void WsClient::handleNewDeviceLogin(const Inbound& in) {
    ImLogger::instance().warn(kCat, QStringLiteral("new device login"),
                              {{"deviceName", isMap(in.dataValue) ? in.data.value("deviceName") : QVariant()}});
    // The warning above is written in either case; the signal needs a data map to carry.
    if (isMap(in.dataValue)) {
        Q_EMIT newDeviceLoginEvent(in.data);
    }
}

// The friend list and the conversation list are fetched at once and once
// more 1.5 s later.
void WsClient::handleFriendAccepted(const Inbound& in) {
    spawn(refreshFriendsThenNotify(), QStringLiteral("friend accepted refresh"));
    Q_EMIT friendEvent(in.data);
    if (isAuthenticated()) {
        requestConversationList();
    }
    // The callback captures only `this`, as the event is gone when it runs. It asks
    // isAuthenticated() again because the connection may have been lost or regained during the 1.5
    // s.
    friendRefreshTimer_ = Clock::instance().singleShot(1'500, [this] {
        spawn(refreshFriendsThenNotify(), QStringLiteral("friend accepted refresh"));
        if (isAuthenticated()) {
            requestConversationList();
        }
    });
}

void WsClient::handleFriendDeletedNotice(const Inbound& in) {
    // Started without being awaited, so the next event may be dispatched before the deletion work
    // has finished.
    spawn(handleFriendDeleted(in.data), QStringLiteral("friend deleted"));
}

void WsClient::handleFriendRequest(const Inbound& in) {
    // Tests that the key is present, not that it holds a map; the typing and presence handlers use
    // the same test. An event without data emits nothing.
    if (in.event.contains("data")) {
        Q_EMIT friendEvent(in.data);
    }
}

void WsClient::handleMomentDeleted(const Inbound& in) {
    const QString momentId = textOf(in.data.value("momentId"));
    // The signal carries only the id, so an event without one has nothing to tell.
    if (!momentId.isEmpty()) {
        Q_EMIT momentEvent(momentId);
    }
}

void WsClient::handleCall(const Inbound& in) {
    // Serves the log only: listeners get the whole event below, whatever its data holds. The room
    // id is taken from data when the key is there, otherwise from the event itself.
    const QVariantMap callData = isMap(in.dataValue) ? in.data : QVariantMap();
    ImLogger::instance().info(
        QStringLiteral("IM_CALL"), QStringLiteral("ws ") + in.type,
        {{"type", in.type},
         {"roomId", textOf(callData.contains("roomId") ? callData.value("roomId") : in.event.value("roomId"))},
         {"callerId", textOf(callData.value("callerId"))},
         {"callType", textOf(callData.value("callType"))}});
    Q_EMIT callEvent(in.event);
}

void WsClient::handleTyping(const Inbound& in) {
    if (in.event.contains("data")) {
        Q_EMIT typingEvent(in.data);
    }
}

void WsClient::handlePresence(const Inbound& in) {
    if (in.event.contains("data")) {
        Q_EMIT presenceEvent(in.data);
    }
}

// The meeting state lives with the meeting service, which takes these two
// from the stream of other events; nothing is stored here.
void WsClient::handleMeetingEvent(const Inbound& in) { Q_EMIT otherEvent(in.event); }

// The answer to this client's own removal of a message reaches the message
// stream under its local name.
void WsClient::handleOwnDeletionDone(const Inbound& in) {
    const QString id = textOf(in.event.value("messageId"));
    if (!id.isEmpty()) {
        // The row is marked in the background and the signal does not wait for it, so a listener
        // that reads the store at once may still find the message unmarked.
        spawn(db().messages().markMessageDeleted(id), QStringLiteral("mark message deleted"));
        Q_EMIT messageEvent({{"type", "message_deleted_local"}, {"data", QVariantMap{{"messageId", id}}}});
    }
}

// The events without a handler of their own, and the tail of those that
// have one: the store's write starts, then the event goes to its stream.
void WsClient::storeAndRoute(const Inbound& in) {
    // The write is only started here. Listeners are called while it may still be running, so they
    // should work from the event they receive and not expect the row to exist.
    persistence_.persistInboundInBackground(in.type, in.event);
    route(in);
}

void WsClient::route(const Inbound& in) {
    // A type that no stream claims still reaches listeners through otherEvent, so an unknown event
    // is not lost silently.
    if (!routeToStream(in.type, in.event)) {
        Q_EMIT otherEvent(in.event);
    }
}

// The user info is the client's own before its listeners hear of it.
void WsClient::handleUserInfo(const Inbound& in) {
    // When data is not a map the info held so far is kept and no change is signalled; the event is
    // stored and routed all the same.
    if (isMap(in.dataValue)) {
        currentUserInfo_ = in.data;
        Q_EMIT currentUserInfoChanged();
    }
    storeAndRoute(in);
}

// Own messages that came back are settled (time-outs stopped, outbox rows
// gone) before the page's write starts.
void WsClient::handleMessagePage(const Inbound& in) {
    outbox_.settleDeliveredCopies(in.type, in.event);
    storeAndRoute(in);
}

// The message's seq is checked for a gap (and acknowledged) once its write
// has started.
void WsClient::handleNewMessage(const Inbound& in) {
    outbox_.settleDeliveredCopies(in.type, in.event);
    persistence_.persistInboundInBackground(in.type, in.event);
    if (in.event.contains("data")) {
        const QVariant seq = in.data.value("seqId");
        const QString conv = isMap(in.dataValue) ? extractConversationId(in.data).value_or(QString()) : QString();
        ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("new_message received"),
                                  {{"convId", conv},
                                   {"seqId", seq},
                                   {"msgId", textOf(in.data.value("id"))},
                                   {"senderId", textOf(in.data.value("senderId"))},
                                   {"contentType", in.data.value("contentType")}});
        bool ok = false;
        const qint64 seqValue = seq.toLongLong(&ok);
        // toLongLong clears ok for a missing or unreadable value. A seqId of "42" is passed on as
        // 42; an absent, zero or negative one, or a message without a conversation id, skips the
        // gap check but is still stored and routed.
        if (ok && seqValue > 0 && !conv.isEmpty()) {
            onNewMessageSeq(conv, seqValue);
        }
    }
    // route() and not storeAndRoute(), because the write was started at the top and would
    // otherwise be started twice. It stands outside the data check, so an event without data
    // reaches its stream too.
    route(in);
}

void WsClient::handleSentAck(const Inbound& in) {
    persistence_.persistInboundInBackground(in.type, in.event);
    const QString clientId = textOf(in.data.value("clientMessageId"));
    ImLogger::instance().info(
        QStringLiteral("IM_MSG"), QStringLiteral("send ack received"),
        {{"tempId", clientId}, {"realMsgId", textOf(in.data.value("id"))}, {"seqId", in.data.value("seqId")}});
    // The outbox ends the send before the event is routed, so listeners that look at the outbox
    // find it already settled. The client's own message id is what ties the answer to the send.
    outbox_.endAnsweredSend(clientId);
    route(in);
}

void WsClient::handleSendFailed(const Inbound& in) {
    persistence_.persistInboundInBackground(in.type, in.event);
    const QString clientId = textOf(in.data.value("clientMessageId"));
    ImLogger::instance().error(QStringLiteral("IM_MSG"), QStringLiteral("send failed"),
                               {{"tempId", clientId},
                                {"errorCode", textOf(in.data.value("code"))},
                                {"errorMsg", in.data.contains("message") ? textOf(in.data.value("message"))
                                                                         : textOf(in.event.value("message"))}});
    outbox_.endAnsweredSend(clientId);
    route(in);
}

// Emits the event on the stream its type belongs to and returns whether there was one. The rules
// are tried from the top and the first match ends the search, so an event is emitted once at most;
// a new rule must not be shadowed by an earlier list or prefix.
bool WsClient::routeToStream(const QString& type, const QVariantMap& event) {
    static const QStringList messageTypes{"new_message",
                                          "message_sent_ack",
                                          "message_send_failed",
                                          "message_recalled",
                                          "message_deleted",
                                          "message_deleted_local",
                                          "v3_query_messages_response",
                                          "v3_batch_sync_response",
                                          "sync_response",
                                          "v3_conversation_list_response",
                                          "v3_conversation_sync_response",
                                          "conversation_updated",
                                          "read_point_updated"};
    static const QStringList groupTypes{"search_groups_response", "group_members_response", "group_apply_join_success",
                                        "message_pinned", "message_unpinned"};
    if (messageTypes.contains(type)) {
        Q_EMIT messageEvent(event);
        return true;
    }
    // The prefixes catch whole families, so a new "group_" type lands on the group stream without
    // an entry here. groupTypes names those that lack a prefix, such as "message_pinned".
    if (type.startsWith(QLatin1String("group_")) || type.startsWith(QLatin1String("create_group_")) ||
        type.startsWith(QLatin1String("join_requests_")) || groupTypes.contains(type)) {
        if (type == QLatin1String("group_members_response")) {
            const QString id = extractConversationId(event).value_or(QString());
            QVariantMap columns;
            if (!id.isEmpty()) {
                // Only settings present in the response become columns, so one the server left out
                // keeps its stored value.
                if (event.contains("muteAll")) {
                    // Only a real boolean true is stored as true. toBool() alone would also accept
                    // the number 1 or the text "true"; here those are written as false.
                    columns.insert("mute_all", event.value("muteAll").typeId() == QMetaType::Bool &&
                                                   event.value("muteAll").toBool());
                }
                if (event.contains("blockLinks")) {
                    columns.insert("block_links", event.value("blockLinks").typeId() == QMetaType::Bool &&
                                                      event.value("blockLinks").toBool());
                }
            }
            // Skips the database when there is no id or no setting to write. The update runs in
            // the background and groupEvent goes out without waiting for it.
            if (!columns.isEmpty()) {
                spawn(db().conversations().updateConversation(id, columns), QStringLiteral("group member settings"));
            }
        }
        Q_EMIT groupEvent(event);
        return true;
    }
    if (type.startsWith(QLatin1String("wallet_"))) {
        Q_EMIT walletEvent(event);
        return true;
    }
    if (type == QLatin1String("active_sessions_response") || type == QLatin1String("session_terminated") ||
        type == QLatin1String("all_other_sessions_terminated")) {
        Q_EMIT sessionEvent(event);
        return true;
    }
    if (type == QLatin1String("pin_message_success") || type == QLatin1String("unpin_message_success")) {
        Q_EMIT pinResultEvent(event);
        return true;
    }
    if (type == QLatin1String("userInfo_response") || type == QLatin1String("userInfo")) {
        Q_EMIT userInfoEvent(event);
        return true;
    }
    // Goes out on the message stream, not on the user info stream, so listeners of userInfoEvent
    // do not hear of it.
    if (type == QLatin1String("profile_updated")) {
        Q_EMIT messageEvent(event);
        return true;
    }
    // Tells route() to use otherEvent.
    return false;
}

// Asks for at most 20 conversations. The callers in handleFriendAccepted check isAuthenticated()
// first; this method itself does not.
void WsClient::requestConversationList() { sendMap({{"type", "v3_conversation_list"}, {"limit", 20}}); }

void WsClient::sendCheckPendingCall() { sendMap({{"type", "check_pending_call"}}); }

}  // namespace qv
