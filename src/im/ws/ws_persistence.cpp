/*
 * Turns events received from the server into writes to the local store, and sends back the
 * acknowledgements of received messages. An event enters through persistInboundInBackground, which
 * counts it as pending and spawns runPersistence; that awaits persistInboundEvent, where the event
 * type picks the write. Conversation lists go on to persistConversationList, which also moves the
 * sync cursor and releases a waiting sign-in signal, and sync answers end in finishSyncResponse,
 * which decides about the next page. A write that throws ends in runPersistence, which hands the
 * event over together with the resync markers. The coroutines keep their own copy of alive_ and
 * test it after a suspension before they use the client again. Acknowledgements take a separate
 * path: queueAck collects them and a timer flushes them in one frame.
 */
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "data/db/removed_conversation_registry.h"
#include "data/db/resync_marker_store.h"
#include "im/ws/ws_client.h"
#include "im/ws/ws_values.h"

namespace qv {

namespace {

using ws_detail::isMap;
using ws_detail::isList;
using ws_detail::textOf;

// No conversation id becomes an empty string, which the callers below test for before they write.
QString convOf(const QVariantMap& m, bool includeId = false) { return extractConversationId(m, includeId).value_or(QString()); }

// Integer part of a JSON number; absent or null is 0. Other kinds fail the
// write of the event rather than storing a guess.
qint64 intOf(const QVariant& v) {
    // Absent and null are told apart from a wrong kind here: a missing seqId counts as 0, while
    // the string "42" reaches the default case and throws. The exception leaves
    // persistInboundEvent and is caught in runPersistence.
    if (!v.isValid() || v.isNull()) {
        return 0;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. The bounds lie just inside the range of qint64, because casting a double beyond it
        // is undefined; 1e19 throws here.
        if (!(d > -9.2e18 && d < 9.2e18)) {
            throw std::invalid_argument("number out of range");
        }
        // The cast drops the fraction towards zero: 12.9 gives 12 and -1.5 gives -1.
        return static_cast<qint64>(d);
    }
    default:
        throw std::invalid_argument("not a number");
    }
}

// The highest seqId of a page, in whatever order the page comes: entries with 5, 9 and 7 give 9.
// An empty list, or one without a positive seqId, gives 0, which callers read as "nothing to
// record". One seqId of a wrong kind throws and so fails the whole page.
qint64 maxSeqOf(const QVariantList& list) {
    qint64 best = 0;
    for (const QVariant& item : list) {
        if (isMap(item)) {
            best = std::max(best, intOf(item.toMap().value("seqId")));
        }
    }
    return best;
}

// Drops entries that are not maps and keeps the order of the rest, so one malformed entry does not
// cost the whole list.
QVariantList mapsOnly(const QVariantList& list) {
    QVariantList out;
    for (const QVariant& item : list) {
        if (isMap(item)) {
            out.append(item);
        }
    }
    return out;
}

// Only a real boolean true becomes 1. The number 1, the string "true", null and an absent value
// all give 0.
int flag(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool() ? 1 : 0; }

// The conversation row of a group just created: the event names the group
// "name" and "avatarUrl", the row "groupName" and "groupAvatar"; a missing
// last message is the creation notice, now.
QVariantMap groupCreatedRow(const QString& conv, const QVariantMap& data, qint64 nowMs) {
    const auto orElse = [&data](const char* key, const QVariant& fallback) {
        const QVariant v = data.value(QLatin1String(key));
        return isNullValue(v) ? fallback : v;
    };
    return {{"id", conv},
            {"type", 1},
            {"groupName", data.value("name")},
            {"groupAvatar", data.value("avatarUrl")},
            {"ownerId", data.value("ownerId")},
            {"memberCount", data.value("memberCount")},
            {"lastMessageTime", orElse("lastMessageTime", nowMs)},
            {"lastMessageContent", orElse("lastMessageContent", QStringLiteral("群聊创建成功，我们来聊天吧"))},
            {"lastMessageContentType", orElse("lastMessageContentType", 6)}};
}

// The conversation row of a group whose join request was approved.
QVariantMap approvedGroupRow(const QString& conv, const QVariantMap& data) {
    // Unlike groupCreatedRow, this sets no last-message keys: no time or notice is made up for a
    // group that existed before the user got in.
    return {{"id", conv},
            {"type", 1},
            {"groupName", data.value("groupName")},
            {"groupAvatar", data.value("groupAvatar")},
            {"ownerId", data.value("ownerId")},
            {"memberCount", data.value("memberCount")}};
}

}  // namespace

// The count goes up before the spawn, so the event is pending from the moment this returns.
// runPersistence takes it down again, whether the write succeeded or threw a standard exception.
void WsClient::persistInboundInBackground(const QString& type, const QVariantMap& event) {
    ++pendingPersistence_;
    spawn(runPersistence(type, event), QStringLiteral("persist ") + type);
}

// Type and event are taken by value because the coroutine outlives the call that started it;
// references would dangle after the first suspension.
QCoro::Task<void> WsClient::runPersistence(QString type, QVariantMap event) {
    auto alive = alive_;
    try {
        // Named, not a temporary of the co_await: this compiler leaks the
        // frame of a temporary task whose await ends in an exception.
        auto persist = persistInboundEvent(type, event);
        co_await std::move(persist);
    } catch (const std::exception& e) {
        if (*alive) {
            // The conversation is fetched again after the next authentication.
            handleInboundPersistFailure(type, QString::fromUtf8(e.what()), QStringLiteral("(no stack)"), event,
                                        resyncMarkers());
        }
    }
    // Reached after a success and after a handled failure alike. The flag is tested because the
    // client may have gone while the write was suspended, and the counter with it.
    if (*alive) {
        --pendingPersistence_;
    }
}

// A chain of cases by event type; a type that matches none writes nothing. Suppression is asked
// first, so an event of a removed conversation neither writes nor emits. Cases return early when
// the payload has the wrong shape, which is not a failure, while an exception is one and goes to
// runPersistence.
QCoro::Task<void> WsClient::persistInboundEvent(QString type, QVariantMap event) {
    auto alive = alive_;
    ImDatabase& store = db();
    // Awaited into a local first: this compiler leaks the frame of a task
    // awaited inside an if condition.
    const bool suppressed = co_await shouldSuppress(type, event);
    if (suppressed) {
        ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("persist skipped removed conversation"),
                                  {{"type", type}, {"convId", event.value("conversationId")}});
        co_return;
    }
    if (!*alive) {
        co_return;
    }
    const QVariant dataValue = event.value("data");
    const QVariantMap data = dataValue.toMap();
    auto& messages = store.messages();
    auto& conversations = store.conversations();
    auto& groups = store.groupFriends();

    if (type == QLatin1String("new_message") || type == QLatin1String("message_sent_ack")) {
        if (!isMap(dataValue) || !data.contains("id")) {
            co_return;
        }
        co_await messages.upsertMessage(data);
        // Only a pushed message raises the conversation's server-side maximum here; the
        // acknowledgement of an own send just stores the message.
        if (type == QLatin1String("new_message")) {
            const QString conv = convOf(data);
            const qint64 seq = intOf(data.value("seqId"));
            if (!conv.isEmpty() && seq > 0) {
                // Spawned rather than awaited: the message is already stored, and the event does
                // not wait for this bookkeeping.
                spawn(conversations.updateServerMaxSeqId(conv, seq), QStringLiteral("server max seq"));
            }
        }
    } else if (type == QLatin1String("v3_query_messages_response") || type == QLatin1String("sync_response")) {
        // The two answers share the page write but differ around it. A query without a list ends
        // at once, whereas a sync answer without one goes on, because finishSyncResponse must
        // still settle the request, for example when it was rate limited.
        const bool query = type == QLatin1String("v3_query_messages_response");
        if (query && !isList(dataValue)) {
            co_return;
        }
        const QVariantList list = mapsOnly(dataValue.toList());
        if (isList(dataValue)) {
            co_await messages.upsertMessages(list);
        }
        const QString conv = convOf(event);
        const qint64 pageMax = maxSeqOf(list);
        if (query && !conv.isEmpty() && pageMax > 0) {
            spawn(conversations.updateServerMaxSeqId(conv, pageMax), QStringLiteral("server max seq"));
        }
        // Runs after the page has been stored. If the write throws, this is not reached, so paging
        // does not move past messages that were not saved.
        if (!query && *alive) {
            finishSyncResponse(event);
        }
    } else if (type == QLatin1String("v3_batch_sync_response")) {
        if (!isList(dataValue)) {
            co_return;
        }
        for (const QVariant& entry : dataValue.toList()) {
            if (!isMap(entry)) {
                continue;
            }
            const QVariantMap m = entry.toMap();
            const QString conv = convOf(m);
            bool removed = false;
            // Each entry belongs to a conversation of its own, so removal is checked per entry and
            // a removed one is skipped without stopping the rest. An entry without a conversation
            // id cannot be looked up and is stored.
            if (!conv.isEmpty()) {
                removed = co_await registry().isRemoved(conv);
            }
            if (removed) {
                continue;
            }
            if (isList(m.value("data"))) {
                co_await messages.upsertMessages(mapsOnly(m.value("data").toList()));
            }
        }
    } else if (type == QLatin1String("v3_conversation_list_response") ||
               type == QLatin1String("v3_conversation_sync_response")) {
        co_await persistConversationList(event);
    } else if (type == QLatin1String("conversation_updated")) {
        if (!isMap(dataValue)) {
            co_return;
        }
        const QString id = convOf(data, true);
        // The row gets its id under both keys, whichever one the event used: with only
        // conversationId "c1", id becomes "c1" as well.
        QVariantMap copy = data;
        if (textOf(copy.value("id")).isEmpty()) {
            copy.insert("id", id);
        }
        if (textOf(copy.value("conversationId")).isEmpty()) {
            copy.insert("conversationId", id);
        }
        // The conversation the user has open counts as read: a server count of 3 is stored as 0.
        // This happens only when the event carries a count, so that other updates do not bring one
        // in.
        if (!id.isEmpty() && activeConversationId_ == id && data.contains("unreadCount")) {
            copy.insert("unreadCount", 0);
        }
        QVariantList rows{copy};
        co_await conversations.mergeConversationList(rows);
    } else if (type == QLatin1String("message_recalled")) {
        if (!isMap(dataValue)) {
            co_return;
        }
        const QString id = textOf(data.value("messageId"));
        ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("recall received"),
                                  {{"convId", data.value("conversationId")},
                                   {"msgId", id},
                                   {"by", data.contains("senderId") ? data.value("senderId") : data.value("userId")}});
        if (!id.isEmpty()) {
            co_await messages.markMessageRecalled(id);
        }
    } else if (type == QLatin1String("message_deleted") || type == QLatin1String("message_deleted_local")) {
        const QString id = textOf(data.value("messageId"));
        if (isMap(dataValue) && !id.isEmpty()) {
            co_await messages.markMessageDeleted(id);
        }
    } else if (type == QLatin1String("group_read_update")) {
        if (!isMap(dataValue)) {
            co_return;
        }
        const QString conv = convOf(data);
        if (!conv.isEmpty() && isMap(data.value("readMap"))) {
            co_await groups.saveGroupReadMap(conv, data.value("readMap").toMap());
        }
        // Emitted after the awaited write, and also when there was no read map to store.
        if (*alive) {
            Q_EMIT groupReadEvent(data);
        }
    } else if (type == QLatin1String("read_point_updated")) {
        // The fields of this event sit at its top level, not under data. The write below is the
        // peer's read position, so the user's own read point, coming back from the server, must
        // not reach it.
        const QString userId = textOf(event.value("userId"));
        if (!userId.isEmpty() && userId == signedInUserId()) {
            co_return;
        }
        const QString conv = convOf(event);
        const qint64 seq = intOf(event.value("readSeqId"));
        if (!conv.isEmpty() && seq > 0) {
            co_await conversations.updatePeerReadSeqId(conv, seq);
        }
    } else if (type == QLatin1String("group_settings_updated")) {
        if (!isMap(dataValue)) {
            co_return;
        }
        const QString conv = convOf(data);
        if (!conv.isEmpty()) {
            // Only the settings the event names become columns, so those it leaves out keep their
            // stored values. An event that names none writes nothing.
            QVariantMap columns;
            if (data.contains("muteAll")) columns.insert("mute_all", flag(data.value("muteAll")));
            if (data.contains("blockLinks")) columns.insert("block_links", flag(data.value("blockLinks")));
            // Present but null means the default, 1 here and 0 for joinMode below; absent leaves
            // the column alone. Another kind than a number makes intOf throw and fails the event.
            if (data.contains("addFriendMode"))
                columns.insert("add_friend_mode",
                               data.value("addFriendMode").isNull() ? 1 : intOf(data.value("addFriendMode")));
            if (data.contains("joinMode"))
                columns.insert("join_mode", data.value("joinMode").isNull() ? 0 : intOf(data.value("joinMode")));
            if (data.contains("searchable")) columns.insert("searchable", flag(data.value("searchable")));
            if (data.contains("historyVisible")) columns.insert("history_visible", flag(data.value("historyVisible")));
            if (!columns.isEmpty()) {
                co_await conversations.updateConversation(conv, columns);
            }
        }
        if (*alive) {
            Q_EMIT groupSettingsEvent(data);
        }
    } else if (type == QLatin1String("group_announcement_updated")) {
        const QString conv = convOf(data);
        if (!conv.isEmpty()) {
            QVariantMap columns;
            columns.insert(QStringLiteral("announcement"), textOf(data.value("announcement")));
            co_await conversations.updateConversation(conv, columns);
        }
    } else if (type == QLatin1String("group_member_joined")) {
        if (!isMap(dataValue)) {
            co_return;
        }
        const QString conv = convOf(data);
        const QVariant newMembers = data.value("newMembers");
        ImLogger::instance().info(QStringLiteral("IM_CONV"), QStringLiteral("member change"),
                                  {{"convId", conv}, {"added", isList(newMembers) ? newMembers.toList().size() : 0},
                                   {"removed", 0}});
        if (conv.isEmpty() || !isList(newMembers)) {
            co_return;
        }
        const QString me = signedInUserId();
        bool joinedMyself = false;
        QVariantList joined;
        for (const QVariant& m : newMembers.toList()) {
            if (isMap(m)) {
                joined.append(m);
                // An empty own id must not match a member without a userId, hence the test on me.
                joinedMyself = joinedMyself || (!me.isEmpty() && textOf(m.toMap().value("userId")) == me);
            }
        }
        // Starts as true so that the store is asked only when the signed-in user is among the new
        // members. A row is then made only if there is none, so an existing conversation is not
        // overwritten with this event's fields.
        bool known = true;
        if (joinedMyself) {
            const std::optional<QVariantMap> existing = co_await conversations.getConversation(conv);
            known = existing.has_value();
        }
        if (joinedMyself && !known) {
            QVariantMap row;
            row.insert(QStringLiteral("id"), conv);
            row.insert(QStringLiteral("type"), 1);
            for (const QString& key : {QStringLiteral("groupName"), QStringLiteral("groupAvatar"),
                                      QStringLiteral("ownerId"), QStringLiteral("memberCount")}) {
                row.insert(key, data.value(key));
            }
            QVariantList rows{row};
            co_await conversations.mergeConversationList(rows);
        }
        if (!joined.isEmpty()) {
            // Keep the other members: the store replaces the whole list.
            QVariantList all;
            // Members who are already stored are replaced, not doubled: with A and B stored and B
            // and C joining, the saved list is A, then the new B and C.
            QSet<QString> joinedIds;
            for (const QVariant& m : joined) {
                joinedIds.insert(textOf(m.toMap().value("userId")));
            }
            const QVariantList members = co_await groups.getGroupMembers(conv);
            for (const QVariant& row : members) {
                QVariantMap r = row.toMap();
                // Stored member rows may name the user under either key, so both are tried; a miss
                // would leave the old row beside the new one.
                const QString uid = textOf(r.contains("userId") ? r.value("userId") : r.value("user_id"));
                if (!joinedIds.contains(uid)) {
                    all.append(r);
                }
            }
            all.append(joined);
            co_await groups.saveGroupMembers(conv, all);
        }
        // Comes after the row may have been created above, so that the update has a row to change.
        // The count is the server's total, not a sum made from the joined members.
        if (data.contains("memberCount")) {
            QVariantMap columns;
            columns.insert(QStringLiteral("member_count"), intOf(data.value("memberCount")));
            co_await conversations.updateConversation(conv, columns);
        }
    } else if (type == QLatin1String("group_member_left")) {
        if (!isMap(dataValue)) {
            co_return;
        }
        const QString conv = convOf(data);
        const QString userId = textOf(data.value("userId"));
        ImLogger::instance().info(QStringLiteral("IM_CONV"), QStringLiteral("member change"),
                                  {{"convId", conv}, {"added", 0}, {"removed", userId.isEmpty() ? 0 : 1}});
        if (conv.isEmpty() || userId.isEmpty()) {
            co_return;
        }
        // When it is the signed-in user who left, the whole conversation goes; otherwise only that
        // member's row.
        if (userId == signedInUserId()) {
            co_await conversations.deleteConversation(conv);
        } else {
            co_await groups.deleteGroupMember(conv, userId);
        }
    } else if (type == QLatin1String("group_member_info_updated")) {
        const QString conv = convOf(data);
        const QString userId = textOf(data.value("userId"));
        if (!conv.isEmpty() && !userId.isEmpty()) {
            // An absent or null nickname is a cleared one.
            std::optional<QString> nickname;
            if (!isNullValue(data.value("myNickname"))) {
                nickname = textOf(data.value("myNickname"));
            }
            co_await groups.updateGroupMemberNickname(conv, userId, nickname);
        }
    } else if (type == QLatin1String("group_info_updated")) {
        const QString conv = convOf(data);
        QVariantMap columns;
        // A null name is no rename: the stored name stays.
        if (!isNullValue(data.value("name"))) columns.insert("group_name", textOf(data.value("name")));
        // Unlike the name, an avatar that is present but null is passed on to the store as it is.
        if (data.contains("avatarUrl")) columns.insert("group_avatar", data.value("avatarUrl"));
        if (!conv.isEmpty() && !columns.isEmpty()) {
            co_await conversations.updateConversation(conv, columns);
        }
    } else if (type == QLatin1String("group_disbanded") || type == QLatin1String("group_quit_success") ||
               type == QLatin1String("group_disband_success")) {
        // The conversation id may stand on the event itself or inside data; the event's own is
        // preferred.
        QString conv = convOf(event);
        if (conv.isEmpty()) {
            conv = convOf(data);
        }
        if (!conv.isEmpty()) {
            co_await conversations.deleteConversation(conv);
        }
    } else if (type == QLatin1String("group_join_request_notification")) {
        if (isMap(dataValue)) {
            co_await groups.upsertGroupJoinRequest(data);
        }
    } else if (type == QLatin1String("group_created") || type == QLatin1String("group_join_approved")) {
        if (!isMap(dataValue)) {
            co_return;
        }
        const QString conv = convOf(data, true);
        const bool created = type == QLatin1String("group_created");
        if (created) {
            ImLogger::instance().info(QStringLiteral("IM_CONV"), QStringLiteral("created"),
                                      {{"convId", conv}, {"type", "group"}, {"memberCount", data.value("memberCount")}});
        }
        if (conv.isEmpty()) {
            co_return;
        }
        // Built in a named local, not in a conditional expression: this
        // compiler destroys such temporaries of a coroutine twice.
        QVariantList rows;
        if (created) {
            rows.append(groupCreatedRow(conv, data, Clock::instance().nowMs()));
        } else {
            rows.append(approvedGroupRow(conv, data));
        }
        co_await conversations.mergeConversationList(rows);
        if (created && isList(data.value("members"))) {
            co_await groups.saveGroupMembers(conv, mapsOnly(data.value("members").toList()));
        }
        // The list learns of the new group only once its row is stored.
        if (*alive) {
            notifyConversationsChanged();
        }
    } else if (type == QLatin1String("message_pinned") || type == QLatin1String("message_unpinned")) {
        if (!isMap(dataValue)) {
            co_return;
        }
        const QString conv = convOf(data);
        // The event carries the conversation's whole list after the change;
        // one without it leaves the conversation with none pinned.
        if (!conv.isEmpty()) {
            const QVariantList all = isList(data.value("allPinned")) ? data.value("allPinned").toList() : QVariantList();
            co_await conversations.savePinnedMessages(conv, all);
        }
        // Listeners are told after the list has been saved, and also when the event named no
        // conversation and nothing was written.
        if (*alive) {
            Q_EMIT pinResultEvent(data);
        }
    }
}

// The cursor of the next incremental list request: the newest server-side
// time the answer carries, never the client's clock, so that a client whose
// clock runs ahead of the server's does not skip updates. Answers without any
// time leave the cursor where it was.
static qint64 newestServerTime(const QVariantMap& event, const QVariantList& list) {
    // Takes the largest of all the times found: a serverTime of 100 with entries at 250 and 180
    // gives 250.
    qint64 newest = toIntOr(event.value("serverTime"));
    for (const QVariant& item : list) {
        const QVariantMap m = item.toMap();
        newest = std::max({newest, toIntOr(m.value("updatedAt")), toIntOr(m.value("lastMessageTime"))});
    }
    return newest;
}

// Stores a conversation list in a fixed order: removed conversations out, stale ones synced, rows
// merged, and only then the cursor moved. A merge that throws leaves the cursor behind, so the
// next incremental request still covers these rows.
QCoro::Task<void> WsClient::persistConversationList(QVariantMap event) {
    auto alive = alive_;
    const QVariant dataValue = event.value("data");
    QVariantList kept;
    if (isList(dataValue)) {
        const QVariantList received = dataValue.toList();
        kept = co_await registry().filterRemoved(mapsOnly(received));
        if (!*alive) {
            co_return;
        }
        ImLogger::instance().info(QStringLiteral("IM_SYNC"), QStringLiteral("conv list"),
                                  {{"count", kept.size()},
                                   {"received", received.size()},
                                   {"hasMore", event.value("hasMore").typeId() == QMetaType::Bool &&
                                                   event.value("hasMore").toBool()}});
        // Before the merge, while the store still holds the rows as they were before this answer.
        co_await syncStaleConversations(kept);
        if (!*alive) {
            co_return;
        }
        co_await db().conversations().mergeConversationList(kept);
        if (!*alive) {
            co_return;
        }
        // Not awaited, so prefetching does not hold back the cursor or the sign-in signal below.
        spawn(prefetchConversationsBatch(kept), QStringLiteral("prefetch"));
    }
    // The cursor and the signal concern only the list answer that a sign-in is waiting for; other
    // list answers are done once merged.
    if (!authSignalPending_) {
        co_return;
    }
    // A cursor that cannot be read or written is logged and no more, so the sign-in signal is
    // still released. The old cursor then stays and the next request merely fetches more.
    try {
        const qint64 stored = co_await db().conversations().getConversationSyncTimestamp();
        const qint64 newest = newestServerTime(event, kept);
        // The cursor only moves forward: with 500 stored, an answer whose newest time is 300
        // changes nothing. An answer without a list can still move it through its serverTime.
        if (*alive && newest > stored) {
            co_await db().conversations().setConversationSyncTimestamp(newest);
        }
    } catch (const std::exception& e) {
        ImLogger::instance().warn(QStringLiteral("IM_SYNC"), QStringLiteral("set conversation sync ts failed"),
                                  {{"error", QString::fromUtf8(e.what())}});
    }
    if (*alive) {
        releaseAuthSuccessSignal(QStringLiteral("conversation_response"));
    }
}

void WsClient::finishSyncResponse(const QVariantMap& event) {
    const QString conv = convOf(event);
    if (conv.isEmpty()) {
        return;
    }
    const QVariant dataValue = event.value("data");
    const qint64 pageMax = isList(dataValue) ? maxSeqOf(mapsOnly(dataValue.toList())) : 0;
    const bool hasMore = event.value("hasMore").typeId() == QMetaType::Bool && event.value("hasMore").toBool();
    const qint64 next = toIntOr(event.value("nextAfterSeqId"));
    std::optional<qint64> target;
    // The server's own next position wins; without one the highest seqId of the page serves. With
    // nextAfterSeqId 0 and a page of 5 and 9 the target is 9; with neither it stays unset.
    if (next >= 1) {
        target = next;
    } else if (pageMax >= 1) {
        target = pageMax;
    }
    // Kept optional so that "no delay given" stays distinct from a delay of 0.
    std::optional<qint64> retryAfter;
    if (event.contains("retryAfterMs") && !event.value("retryAfterMs").isNull()) {
        retryAfter = toIntOr(event.value("retryAfterMs"));
    }
    const bool rateLimited =
        event.value("rateLimited").typeId() == QMetaType::Bool && event.value("rateLimited").toBool();
    // A private sync that was waiting for this answer consumes it. Only when there is none does
    // the answer drive background paging, so one page is not followed up twice.
    if (completePrivateSync(conv, rateLimited, textOf(event.value("requestId")), retryAfter, hasMore, target)) {
        return;
    }
    continueBackgroundPaging(event);
}

void WsClient::queueAck(qint64 seqId, const QString& conversationId) {
    pendingAcks_.append(QVariantMap{{"seqId", seqId}, {"conversationId", conversationId}});
    // The first acknowledgement starts the delay and later ones join it without restarting it, so
    // a steady stream of messages cannot postpone the flush for ever.
    if (!ackTimer_.active()) {
        ackTimer_ = Clock::instance().singleShot(kAckDelayMs, [this] { flushAcks(); });
    }
}

void WsClient::flushAcks() {
    // A flush may also be called directly, before the delay has run out; cancelling keeps the
    // timer from firing again for the same batch.
    ackTimer_.cancel();
    if (pendingAcks_.isEmpty()) {
        return;
    }
    if (!isAuthenticated()) {
        return;  // held until the next authentication
    }
    // One acknowledgement goes out as a message_ack with its fields at the top level; two or more
    // go as a single batch_ack carrying the list.
    if (pendingAcks_.size() == 1) {
        const QVariantMap one = pendingAcks_.first().toMap();
        sendMap({{"type", "message_ack"}, {"seqId", one.value("seqId")}, {"conversationId", one.value("conversationId")}});
    } else {
        sendMap({{"type", "batch_ack"}, {"acks", pendingAcks_}});
    }
    // Cleared as soon as the frame has been handed over; no answer from the server is awaited.
    pendingAcks_.clear();
}

}  // namespace qv
