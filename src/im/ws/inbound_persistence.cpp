// The store writes of the inbound events, one handler per type.

#include "core/base/message_content_type.h"
#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "data/db/removed_conversation_registry.h"
#include "data/db/resync_marker_store.h"
#include "im/ws/history_pager.h"
#include "im/ws/inbound_persistence.h"
#include "im/ws/sync_repair.h"
#include "im/ws/ws_session.h"
#include "im/ws/ws_values.h"

namespace qv {

namespace {

using ws_detail::isList;
using ws_detail::isMap;
using ws_detail::textOf;

// An empty string stands for no id, so callers test isEmpty. Handlers whose data describes the
// conversation itself pass includeId as true.
QString convOf(const QVariantMap& m, bool includeId = false) {
    return extractConversationId(m, includeId).value_or(QString());
}

// Integer part of a JSON number; absent or null is 0. Other kinds fail the
// write of the event rather than storing a guess.
qint64 intOf(const QVariant& v) {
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
            // Casting a double outside the range of qint64 is undefined, so the limits sit just
            // inside 2^63, about 9.22e18. The condition is written as a negation so that NaN, for
            // which both comparisons are false, is rejected as well.
            if (!(d > -9.2e18 && d < 9.2e18)) {
                throw std::invalid_argument("number out of range");
            }
            // The fraction is cut off towards zero: 12.9 gives 12 and -12.9 gives -12.
            return static_cast<qint64>(d);
        }
        default:
            throw std::invalid_argument("not a number");
    }
}

// Gives 0 when no entry has a positive sequence id, and callers treat 0 as nothing to record. A
// seqId that is not a number throws through intOf, unlike a missing one, which counts as 0.
qint64 maxSeqOf(const QVariantList& list) {
    qint64 best = 0;
    for (const QVariant& item : list) {
        if (isMap(item)) {
            best = std::max(best, intOf(item.toMap().value("seqId")));
        }
    }
    return best;
}

// Drops entries that are not maps and keeps the order of the rest, so that one malformed entry
// does not reach the store's writers.
QVariantList mapsOnly(const QVariantList& list) {
    QVariantList out;
    for (const QVariant& item : list) {
        if (isMap(item)) {
            out.append(item);
        }
    }
    return out;
}

// Only a boolean true gives 1. The number 1, the string "true", null and a missing value all give
// 0.
int flag(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool() ? 1 : 0; }

// The conversation row of a group just created: the event names the group
// "name" and "avatarUrl", the row "groupName" and "groupAvatar"; a missing
// last message is the creation notice, now.
QVariantMap groupCreatedRow(const QString& conv, const QVariantMap& data, qint64 nowMs) {
    // The fallback also replaces an explicit null, not just a missing key, so a new group's row
    // gets a time and a text to show in either case.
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
            {"lastMessageContentType", orElse("lastMessageContentType", MessageContentType::systemNotice)}};
}

// The conversation row of a group whose join request was approved.
QVariantMap approvedGroupRow(const QString& conv, const QVariantMap& data) {
    // The event's keys already match the row's here, unlike in groupCreatedRow. No last message
    // fields are set, so none is invented for a group that may already have a history.
    return {{"id", conv},
            {"type", 1},
            {"groupName", data.value("groupName")},
            {"groupAvatar", data.value("groupAvatar")},
            {"ownerId", data.value("ownerId")},
            {"memberCount", data.value("memberCount")}};
}

// A stored member row under the keys of the server's member records, which
// are the keys the store's writer reads: written back under its column
// names, a member would lose its id, name and role.
QVariantMap memberRecordOf(const QVariantMap& row) {
    // Rows that already use the server's keys pass through unchanged, so lists of either form can
    // be converted.
    if (row.contains("userId")) {
        return row;
    }
    return {{"userId", row.value("user_id")},
            {"displayName", row.value("display_name")},
            {"avatarUrl", row.value("avatar_url")},
            {"myNickname", row.value("my_nickname")},
            {"role", row.value("role")},
            {"lastActiveAt", row.value("last_active_at")}};
}

// The stored members with the joined ones in place of their earlier rows.
QVariantList withMembersReplaced(const QVariantList& stored, const QVariantList& joined) {
    // With A and B stored and B and C joined, the result is A, the new B, then C. The ids are
    // collected first so that each stored row needs only one lookup.
    QSet<QString> joinedIds;
    for (const QVariant& m : joined) {
        joinedIds.insert(textOf(m.toMap().value("userId")));
    }
    QVariantList all;
    for (const QVariant& row : stored) {
        // Converted before the comparison, because a stored row has its id under "user_id" and
        // would otherwise never match a joined member.
        const QVariantMap member = memberRecordOf(row.toMap());
        if (!joinedIds.contains(textOf(member.value("userId")))) {
            all.append(member);
        }
    }
    all.append(joined);
    return all;
}

}  // namespace

InboundPersistence::InboundPersistence(WsSession& session, SyncRepair& repair, HistoryPager& pager, ImDatabase* db,
                                       RemovedConversationRegistry* registry, QObject* parent)
    : QObject(parent), session_(session), repair_(repair), pager_(pager), db_(db), registry_(registry) {}

// Coroutines started here may still be suspended. They hold copies of this pointer and read it
// after an await before they touch a member or emit a signal.
InboundPersistence::~InboundPersistence() { *alive_ = false; }

// A null store passed to the constructor means the process-wide one. Handlers call this before
// their first await, or after checking the alive flag, since it reads a member.
ImDatabase& InboundPersistence::db() { return db_ ? *db_ : ImDatabase::instance(); }

RemovedConversationRegistry& InboundPersistence::registry() {
    return registry_ ? *registry_ : RemovedConversationRegistry::instance();
}

// Tells whether an event belongs to a conversation the registry lists as removed, so that a late
// message or update does not bring it back. Types outside the list answer false without asking the
// registry. The batch and conversation list answers are among those, as they cover many
// conversations and their handlers filter entry by entry.
QCoro::Task<bool> InboundPersistence::shouldSuppress(QString type, QVariantMap event) {
    static const QStringList types{"new_message",   "message_sent_ack",           "conversation_updated",
                                   "sync_response", "v3_query_messages_response", "conversation_info_response"};
    if (!types.contains(type)) {
        co_return false;
    }
    // The id is looked for on the event first, then under "conversationId" in its data, and last
    // under "id" there, for data that is the conversation's own record.
    QString id = textOf(event.value("conversationId"));
    if (id.isEmpty() && isMap(event.value("data"))) {
        const QVariantMap data = event.value("data").toMap();
        id = textOf(data.value("conversationId"));
        if (id.isEmpty()) {
            id = textOf(data.value("id"));
        }
    }
    // Without an id nothing can be looked up, so the event goes on to its handler, which makes its
    // own checks.
    if (id.isEmpty()) {
        co_return false;
    }
    co_return co_await registry().isRemoved(id);
}

void InboundPersistence::persistInboundInBackground(const QString& type, const QVariantMap& event) {
    // Counted before the task is created, because a QCoro task starts running at once and may
    // finish before spawn returns. runPersistence takes the count down again.
    ++pendingPersistence_;
    spawn(runPersistence(type, event), QStringLiteral("persist ") + type);
}

// Outermost frame of one background write. It takes type and event by value, since the caller's
// references may be gone when it resumes, and it turns an exception from a handler into a recorded
// failure.
QCoro::Task<void> InboundPersistence::runPersistence(QString type, QVariantMap event) {
    auto alive = alive_;
    try {
        // Named, not a temporary of the co_await: this compiler leaks the
        // frame of a temporary task whose await ends in an exception.
        auto persist = persistInboundEvent(type, event);
        co_await std::move(persist);
    } catch (const std::exception& e) {
        // Recording the failure needs repair_, a member, so it is skipped once this object is
        // destroyed.
        if (*alive) {
            // The conversation is fetched again after the next authentication.
            handleInboundPersistFailure(type, QString::fromUtf8(e.what()), QStringLiteral("(no stack)"), event,
                                        repair_.resyncMarkers());
        }
    }
    // Reached after success and after a caught failure alike, so the count taken in
    // persistInboundInBackground is given back once for each event.
    if (*alive) {
        --pendingPersistence_;
    }
}

// The store writes of each inbound event type; a type without an entry
// writes nothing.
const QHash<QString, InboundPersistence::PersistHandler>& InboundPersistence::persistHandlers() {
    // Built once, on first use. Some types share a handler, which can tell them apart by in.type,
    // as persistMessage does. A new type needs an entry here, and one in shouldSuppress if removed
    // conversations must be filtered for it.
    static const QHash<QString, PersistHandler> handlers{
        {QStringLiteral("new_message"), &InboundPersistence::persistMessage},
        {QStringLiteral("message_sent_ack"), &InboundPersistence::persistMessage},
        {QStringLiteral("v3_query_messages_response"), &InboundPersistence::persistQueriedPage},
        {QStringLiteral("sync_response"), &InboundPersistence::persistSyncPage},
        {QStringLiteral("v3_batch_sync_response"), &InboundPersistence::persistBatchSync},
        {QStringLiteral("v3_conversation_list_response"), &InboundPersistence::persistConversationList},
        {QStringLiteral("v3_conversation_sync_response"), &InboundPersistence::persistConversationList},
        {QStringLiteral("conversation_updated"), &InboundPersistence::persistConversationUpdate},
        {QStringLiteral("message_recalled"), &InboundPersistence::persistRecall},
        {QStringLiteral("message_deleted"), &InboundPersistence::persistDeletion},
        {QStringLiteral("message_deleted_local"), &InboundPersistence::persistDeletion},
        {QStringLiteral("group_read_update"), &InboundPersistence::persistGroupReadMap},
        {QStringLiteral("read_point_updated"), &InboundPersistence::persistPeerReadPoint},
        {QStringLiteral("group_settings_updated"), &InboundPersistence::persistGroupSettings},
        {QStringLiteral("group_announcement_updated"), &InboundPersistence::persistAnnouncement},
        {QStringLiteral("group_member_joined"), &InboundPersistence::persistMembersJoined},
        {QStringLiteral("group_member_left"), &InboundPersistence::persistMemberLeft},
        {QStringLiteral("group_member_info_updated"), &InboundPersistence::persistMemberNickname},
        {QStringLiteral("group_info_updated"), &InboundPersistence::persistGroupInfo},
        {QStringLiteral("group_disbanded"), &InboundPersistence::persistGroupGone},
        {QStringLiteral("group_quit_success"), &InboundPersistence::persistGroupGone},
        {QStringLiteral("group_disband_success"), &InboundPersistence::persistGroupGone},
        {QStringLiteral("group_join_request_notification"), &InboundPersistence::persistJoinRequest},
        {QStringLiteral("group_created"), &InboundPersistence::persistGroupCreated},
        {QStringLiteral("group_join_approved"), &InboundPersistence::persistJoinApproved},
        {QStringLiteral("message_pinned"), &InboundPersistence::persistPinnedList},
        {QStringLiteral("message_unpinned"), &InboundPersistence::persistPinnedList},
    };
    return handlers;
}

QCoro::Task<void> InboundPersistence::persistInboundEvent(QString type, QVariantMap event) {
    auto alive = alive_;
    // Awaited into a local first: this compiler leaks the frame of a task
    // awaited inside an if condition.
    const bool suppressed = co_await shouldSuppress(type, event);
    if (suppressed) {
        ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("persist skipped removed conversation"),
                                  {{"type", type}, {"convId", event.value("conversationId")}});
        co_return;
    }
    // The registry lookup may have suspended, and the handler below is called through this.
    if (!*alive) {
        co_return;
    }
    // An unknown type yields a null member pointer, which must be caught before the call.
    const PersistHandler handler = persistHandlers().value(type);
    if (!handler) {
        co_return;
    }
    // Named, not a temporary of the co_await: this compiler leaks the frame
    // of a temporary task whose await ends in an exception.
    auto write = (this->*handler)(InboundEvent::of(type, std::move(event)));
    co_await std::move(write);
}

QCoro::Task<void> InboundPersistence::persistMessage(InboundEvent in) {
    // An acknowledgement or message without an id has no row to be written to, so it is skipped
    // and not treated as a failure.
    if (!isMap(in.dataValue) || !in.data.contains("id")) {
        co_return;
    }
    // The reference is taken before the await. From there on only it and the frame's own copy of
    // the event are used, which is why no alive check follows.
    auto& conversations = db().conversations();
    co_await db().messages().upsertMessage(in.data);
    if (in.type == QLatin1String("new_message")) {
        const QString conv = convOf(in.data);
        // Read after the message is stored: a seqId of the wrong kind throws here, and the event
        // then counts as failed although its message is in the store.
        const qint64 seq = intOf(in.data.value("seqId"));
        if (!conv.isEmpty() && seq > 0) {
            // Spawned and not awaited, so a failure in this update does not make the message's
            // write count as failed. An acknowledgement does not get this far, as only a new
            // message raises the value.
            spawn(conversations.updateServerMaxSeqId(conv, seq), QStringLiteral("server max seq"));
        }
    }
}

QCoro::Task<void> InboundPersistence::persistQueriedPage(InboundEvent in) {
    if (!isList(in.dataValue)) {
        co_return;
    }
    // Fetched before the await for the same reason as in persistMessage: nothing after it needs
    // this object.
    auto& conversations = db().conversations();
    const QVariantList list = mapsOnly(in.dataValue.toList());
    co_await db().messages().upsertMessages(list);
    // The data is a list here, so the conversation id can only come from the event around it.
    const QString conv = convOf(in.event);
    // Taken over the whole page: rows with 31, 35 and 33 report 35, whatever their order, and an
    // empty page reports nothing.
    const qint64 pageMax = maxSeqOf(list);
    if (!conv.isEmpty() && pageMax > 0) {
        spawn(conversations.updateServerMaxSeqId(conv, pageMax), QStringLiteral("server max seq"));
    }
}

// A sync answer without a list of messages still ends its request.
QCoro::Task<void> InboundPersistence::persistSyncPage(InboundEvent in) {
    // Needed because finishing the request works on members after the store write may have
    // suspended.
    auto alive = alive_;
    const QVariantList list = mapsOnly(in.dataValue.toList());
    if (isList(in.dataValue)) {
        co_await db().messages().upsertMessages(list);
    }
    if (*alive) {
        // Runs only after the page is stored, since it may ask for the next one. A failed write
        // throws past this call, so the paging does not move on beyond messages that were not
        // saved.
        finishSyncResponse(in.event);
    }
}

// Entries of conversations removed here meanwhile are left out.
QCoro::Task<void> InboundPersistence::persistBatchSync(InboundEvent in) {
    if (!isList(in.dataValue)) {
        co_return;
    }
    // Both references are taken before the loop, which awaits on many turns and so must not go
    // through this again.
    auto& messages = db().messages();
    auto& removedConversations = registry();
    for (const QVariant& entry : in.dataValue.toList()) {
        if (!isMap(entry)) {
            continue;
        }
        const QVariantMap m = entry.toMap();
        const QString conv = convOf(m);
        bool removed = false;
        // shouldSuppress does not cover this type, so removal is checked for each entry. An entry
        // without a conversation id skips the check and is still written if it has messages.
        if (!conv.isEmpty()) {
            removed = co_await removedConversations.isRemoved(conv);
        }
        if (removed) {
            continue;
        }
        if (isList(m.value("data"))) {
            // Entries are written one after another. An exception leaves the loop, so the entries
            // before it stay stored and those after it are not written.
            co_await messages.upsertMessages(mapsOnly(m.value("data").toList()));
        }
    }
}

// The open conversation's unread count stays 0: its messages are being read.
QCoro::Task<void> InboundPersistence::persistConversationUpdate(InboundEvent in) {
    if (!isMap(in.dataValue)) {
        co_return;
    }
    const QString id = convOf(in.data, true);
    QVariantMap copy = in.data;
    // Whichever of the two keys is empty gets the id found above, so that the row carries it under
    // both names when it reaches the store.
    if (textOf(copy.value("id")).isEmpty()) {
        copy.insert("id", id);
    }
    if (textOf(copy.value("conversationId")).isEmpty()) {
        copy.insert("conversationId", id);
    }
    // Only a count that the update carries is overridden. An update without one must not gain a 0,
    // which would reset the stored count of unread messages.
    if (!id.isEmpty() && session_.activeConversationId() == id && in.data.contains("unreadCount")) {
        copy.insert("unreadCount", 0);
    }
    QVariantList rows{copy};
    co_await db().conversations().mergeConversationList(rows);
}

QCoro::Task<void> InboundPersistence::persistRecall(InboundEvent in) {
    if (!isMap(in.dataValue)) {
        co_return;
    }
    const QString id = textOf(in.data.value("messageId"));
    ImLogger::instance().info(
        QStringLiteral("IM_MSG"), QStringLiteral("recall received"),
        {{"convId", in.data.value("conversationId")},
         {"msgId", id},
         {"by", in.data.contains("senderId") ? in.data.value("senderId") : in.data.value("userId")}});
    // Without a message id the recall is logged but nothing is marked.
    if (!id.isEmpty()) {
        co_await db().messages().markMessageRecalled(id);
    }
}

QCoro::Task<void> InboundPersistence::persistDeletion(InboundEvent in) {
    // Data that is not a map leaves in.data empty, so the lookup is harmless before the check. A
    // deletion and a local deletion both end in the same mark.
    const QString id = textOf(in.data.value("messageId"));
    if (isMap(in.dataValue) && !id.isEmpty()) {
        co_await db().messages().markMessageDeleted(id);
    }
}

// The group's read map is stored before its listeners hear of it.
QCoro::Task<void> InboundPersistence::persistGroupReadMap(InboundEvent in) {
    if (!isMap(in.dataValue)) {
        co_return;
    }
    auto alive = alive_;
    const QString conv = convOf(in.data);
    if (!conv.isEmpty() && isMap(in.data.value("readMap"))) {
        co_await db().groupFriends().saveGroupReadMap(conv, in.data.value("readMap").toMap());
    }
    if (*alive) {
        // Emitted even when there was nothing to store, for instance without a readMap, so
        // listeners must check the data themselves. A failed save throws first and no signal goes
        // out.
        Q_EMIT groupReadEvent(in.data);
    }
}

// The signed-in user's own read point comes back here too; it is not the
// peer's.
QCoro::Task<void> InboundPersistence::persistPeerReadPoint(InboundEvent in) {
    // This event has its fields at the top level and not under "data", so the whole handler reads
    // in.event.
    const QString userId = textOf(in.event.value("userId"));
    // The test for an empty id keeps an event without a user from matching an empty signed-in id;
    // such an event is taken as the peer's.
    if (!userId.isEmpty() && userId == session_.signedInUserId()) {
        co_return;
    }
    const QString conv = convOf(in.event);
    const qint64 seq = intOf(in.event.value("readSeqId"));
    // A read point of 0, which is also what a missing readSeqId gives, is not written.
    if (!conv.isEmpty() && seq > 0) {
        co_await db().conversations().updatePeerReadSeqId(conv, seq);
    }
}

// Only the settings the event names change; the row's others stay.
QCoro::Task<void> InboundPersistence::persistGroupSettings(InboundEvent in) {
    if (!isMap(in.dataValue)) {
        co_return;
    }
    auto alive = alive_;
    const QVariantMap& data = in.data;
    const QString conv = convOf(data);
    if (!conv.isEmpty()) {
        // Keys change from the event's spelling to the store's column names. A key present with
        // null still counts as named: the switches become 0 through flag, and the two modes get
        // the defaults given below.
        QVariantMap columns;
        if (data.contains("muteAll")) columns.insert("mute_all", flag(data.value("muteAll")));
        if (data.contains("blockLinks")) columns.insert("block_links", flag(data.value("blockLinks")));
        // A null mode is stored as 1 here, while a null joinMode below is stored as 0. Passing the
        // null to intOf would give 0 for both.
        if (data.contains("addFriendMode"))
            columns.insert("add_friend_mode",
                           data.value("addFriendMode").isNull() ? 1 : intOf(data.value("addFriendMode")));
        if (data.contains("joinMode"))
            columns.insert("join_mode", data.value("joinMode").isNull() ? 0 : intOf(data.value("joinMode")));
        if (data.contains("searchable")) columns.insert("searchable", flag(data.value("searchable")));
        if (data.contains("historyVisible")) columns.insert("history_visible", flag(data.value("historyVisible")));
        // An event that names none of these settings writes nothing, yet listeners still hear of
        // it below.
        if (!columns.isEmpty()) {
            co_await db().conversations().updateConversation(conv, columns);
        }
    }
    if (*alive) {
        Q_EMIT groupSettingsEvent(data);
    }
}

QCoro::Task<void> InboundPersistence::persistAnnouncement(InboundEvent in) {
    const QString conv = convOf(in.data);
    if (!conv.isEmpty()) {
        QVariantMap columns;
        // Written for every event that has a conversation id, so an event without the text
        // replaces the stored announcement too. persistGroupInfo, by contrast, leaves the columns
        // of missing fields alone.
        columns.insert(QStringLiteral("announcement"), textOf(in.data.value("announcement")));
        co_await db().conversations().updateConversation(conv, columns);
    }
}

// A group the signed-in user joins and has no row of yet gets one; the
// joined members are added to the stored ones.
QCoro::Task<void> InboundPersistence::persistMembersJoined(InboundEvent in) {
    if (!isMap(in.dataValue)) {
        co_return;
    }
    const QVariantMap& data = in.data;
    const QString conv = convOf(data);
    const QVariant newMembers = data.value("newMembers");
    ImLogger::instance().info(
        QStringLiteral("IM_CONV"), QStringLiteral("member change"),
        {{"convId", conv}, {"added", isList(newMembers) ? newMembers.toList().size() : 0}, {"removed", 0}});
    if (conv.isEmpty() || !isList(newMembers)) {
        co_return;
    }
    // The store references and the user's id are taken before the first await, so the rest of this
    // long handler works without touching this object.
    auto& conversations = db().conversations();
    auto& groups = db().groupFriends();
    const QString me = session_.signedInUserId();
    bool joinedMyself = false;
    QVariantList joined;
    for (const QVariant& m : newMembers.toList()) {
        if (isMap(m)) {
            joined.append(m);
            // An empty signed-in id never counts as joined; otherwise a member record without a
            // userId could pass for the user.
            joinedMyself = joinedMyself || (!me.isEmpty() && textOf(m.toMap().value("userId")) == me);
        }
    }
    // Starts as true so that the store is asked only when the user is among the joined. Others
    // joining a group without a row do not create one.
    bool known = true;
    if (joinedMyself) {
        const std::optional<QVariantMap> existing = co_await conversations.getConversation(conv);
        known = existing.has_value();
    }
    // An existing row is left alone here, since it may hold more than the few fields this event
    // carries.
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
        const QVariantList members = co_await groups.getGroupMembers(conv);
        // Reading and saving are separate steps with an await between them, so this replaces the
        // list as it was when read.
        co_await groups.saveGroupMembers(conv, withMembersReplaced(members, joined));
    }
    // Comes last, when a row created above already exists to be updated. An absent count leaves
    // the column as it is; a null one is stored as 0.
    if (data.contains("memberCount")) {
        QVariantMap columns;
        columns.insert(QStringLiteral("member_count"), intOf(data.value("memberCount")));
        co_await conversations.updateConversation(conv, columns);
    }
}

// The signed-in user leaving takes the whole conversation with them.
QCoro::Task<void> InboundPersistence::persistMemberLeft(InboundEvent in) {
    if (!isMap(in.dataValue)) {
        co_return;
    }
    const QString conv = convOf(in.data);
    const QString userId = textOf(in.data.value("userId"));
    ImLogger::instance().info(QStringLiteral("IM_CONV"), QStringLiteral("member change"),
                              {{"convId", conv}, {"added", 0}, {"removed", userId.isEmpty() ? 0 : 1}});
    if (conv.isEmpty() || userId.isEmpty()) {
        co_return;
    }
    // The userId is known to be non-empty here, so an empty signed-in id cannot match and delete
    // the conversation by mistake.
    if (userId == session_.signedInUserId()) {
        co_await db().conversations().deleteConversation(conv);
    } else {
        co_await db().groupFriends().deleteGroupMember(conv, userId);
    }
}

QCoro::Task<void> InboundPersistence::persistMemberNickname(InboundEvent in) {
    const QString conv = convOf(in.data);
    const QString userId = textOf(in.data.value("userId"));
    if (!conv.isEmpty() && !userId.isEmpty()) {
        // An absent or null nickname is a cleared one.
        std::optional<QString> nickname;
        if (!isNullValue(in.data.value("myNickname"))) {
            nickname = textOf(in.data.value("myNickname"));
        }
        // An empty optional asks for the nickname to be cleared, which keeps that case apart from
        // a member who has set a text.
        co_await db().groupFriends().updateGroupMemberNickname(conv, userId, nickname);
    }
}

QCoro::Task<void> InboundPersistence::persistGroupInfo(InboundEvent in) {
    const QString conv = convOf(in.data);
    QVariantMap columns;
    // A null name is no rename: the stored name stays.
    if (!isNullValue(in.data.value("name"))) columns.insert("group_name", textOf(in.data.value("name")));
    // Unlike the name, the avatar is written whenever its key is present, so a null reaches the
    // column and takes the old picture away.
    if (in.data.contains("avatarUrl")) columns.insert("group_avatar", in.data.value("avatarUrl"));
    // An update with an empty column map is avoided: an event carrying only a null name ends here
    // without a write.
    if (!conv.isEmpty() && !columns.isEmpty()) {
        co_await db().conversations().updateConversation(conv, columns);
    }
}

// Disbanded, or left or disbanded by the signed-in user: the conversation
// goes. The id is the event's own, else its data's.
QCoro::Task<void> InboundPersistence::persistGroupGone(InboundEvent in) {
    QString conv = convOf(in.event);
    if (conv.isEmpty()) {
        conv = convOf(in.data);
    }
    if (!conv.isEmpty()) {
        // The user's own quit and a disbanding need no distinction, as the stored conversation is
        // removed in both cases.
        co_await db().conversations().deleteConversation(conv);
    }
}

QCoro::Task<void> InboundPersistence::persistJoinRequest(InboundEvent in) {
    if (isMap(in.dataValue)) {
        co_await db().groupFriends().upsertGroupJoinRequest(in.data);
    }
}

// The list learns of the new group only once its row and members are stored.
QCoro::Task<void> InboundPersistence::persistGroupCreated(InboundEvent in) {
    if (!isMap(in.dataValue)) {
        co_return;
    }
    auto alive = alive_;
    // The created group may name itself by "id" alone, hence the wider lookup.
    const QString conv = convOf(in.data, true);
    ImLogger::instance().info(QStringLiteral("IM_CONV"), QStringLiteral("created"),
                              {{"convId", conv}, {"type", "group"}, {"memberCount", in.data.value("memberCount")}});
    if (conv.isEmpty()) {
        co_return;
    }
    auto& groups = db().groupFriends();
    QVariantList rows;
    // The time is read once from the shared clock and used only if the event brings no last
    // message time.
    rows.append(groupCreatedRow(conv, in.data, Clock::instance().nowMs()));
    co_await db().conversations().mergeConversationList(rows);
    // Without a member list the stored members are left untouched. Saving an empty list instead
    // would replace them with nothing.
    if (isList(in.data.value("members"))) {
        co_await groups.saveGroupMembers(conv, mapsOnly(in.data.value("members").toList()));
    }
    // A failed write throws before this point, so the list is not told of a group whose data is
    // incomplete.
    if (*alive) {
        Q_EMIT conversationsChanged();
    }
}

// The list learns of the group only once its row is stored.
QCoro::Task<void> InboundPersistence::persistJoinApproved(InboundEvent in) {
    if (!isMap(in.dataValue)) {
        co_return;
    }
    auto alive = alive_;
    const QString conv = convOf(in.data, true);
    if (conv.isEmpty()) {
        co_return;
    }
    QVariantList rows;
    rows.append(approvedGroupRow(conv, in.data));
    // Merged as a list of one, the same way a server list is stored, so a row that already exists
    // goes through the usual merge.
    co_await db().conversations().mergeConversationList(rows);
    if (*alive) {
        Q_EMIT conversationsChanged();
    }
}

// The event carries the conversation's whole list after the change; one
// without it leaves the conversation with none pinned.
QCoro::Task<void> InboundPersistence::persistPinnedList(InboundEvent in) {
    if (!isMap(in.dataValue)) {
        co_return;
    }
    auto alive = alive_;
    const QString conv = convOf(in.data);
    if (!conv.isEmpty()) {
        // Saved even when empty, since that is how the last unpinning clears the stored list.
        // Pinning and unpinning can share this handler because the list is replaced as a whole.
        const QVariantList all =
            isList(in.data.value("allPinned")) ? in.data.value("allPinned").toList() : QVariantList();
        co_await db().conversations().savePinnedMessages(conv, all);
    }
    // The result is announced even for data without a conversation id, where nothing was saved.
    if (*alive) {
        Q_EMIT pinResultEvent(in.data);
    }
}

// The cursor of the next incremental list request: the newest server-side
// time the answer carries, never the client's clock, so that a client whose
// clock runs ahead of the server's does not skip updates. Answers without any
// time leave the cursor where it was.
static qint64 newestServerTime(const QVariantMap& event, const QVariantList& list) {
    // With serverTime 1000 and a row updated at 1200 whose last message is from 1500, the result
    // is 1500.
    qint64 newest = toIntOr(event.value("serverTime"));
    for (const QVariant& item : list) {
        const QVariantMap m = item.toMap();
        newest = std::max({newest, toIntOr(m.value("updatedAt")), toIntOr(m.value("lastMessageTime"))});
    }
    return newest;
}

// Stores a list answer in a fixed order: drop removed conversations, let the repair look at the
// rest, merge them, then start the prefetch. If the sign-in is still waiting for this answer, it
// then moves the cursor and releases the waiting signal. The alive flag is checked after each of
// these awaits because the next step uses members.
QCoro::Task<void> InboundPersistence::persistConversationList(InboundEvent in) {
    auto alive = alive_;
    const QVariantMap& event = in.event;
    const QVariant& dataValue = in.dataValue;
    // Stays empty when the answer has no list; the cursor then depends on the event's serverTime
    // alone.
    QVariantList kept;
    if (isList(dataValue)) {
        const QVariantList received = dataValue.toList();
        kept = co_await registry().filterRemoved(mapsOnly(received));
        if (!*alive) {
            co_return;
        }
        ImLogger::instance().info(
            QStringLiteral("IM_SYNC"), QStringLiteral("conv list"),
            {{"count", kept.size()},
             {"received", received.size()},
             {"hasMore", event.value("hasMore").typeId() == QMetaType::Bool && event.value("hasMore").toBool()}});
        // Awaited before the merge, so the repair runs before this answer's rows are written to
        // the store.
        co_await repair_.syncStaleConversations(kept);
        if (!*alive) {
            co_return;
        }
        co_await db().conversations().mergeConversationList(kept);
        if (!*alive) {
            co_return;
        }
        // Spawned so that the pauses between prefetch batches do not hold back the sign-in signal
        // below. It follows the merge, when the rows are already stored.
        spawn(pager_.prefetchConversationsBatch(kept), QStringLiteral("prefetch"));
    }
    // Only an answer that arrives while the signal is pending moves the cursor. A failed merge
    // throws before this line, so the cursor does not pass rows that were not stored.
    if (!session_.authSuccessSignalPending()) {
        co_return;
    }
    try {
        const qint64 stored = co_await db().conversations().getConversationSyncTimestamp();
        const qint64 newest = newestServerTime(event, kept);
        // The cursor only moves forward: with 1500 stored, an answer whose newest time is 1500 or
        // 1400 writes nothing.
        if (*alive && newest > stored) {
            co_await db().conversations().setConversationSyncTimestamp(newest);
        }
    } catch (const std::exception& e) {
        // Not rethrown: a cursor that could not be saved must not keep the sign-in signal from
        // being released.
        ImLogger::instance().warn(QStringLiteral("IM_SYNC"), QStringLiteral("set conversation sync ts failed"),
                                  {{"error", QString::fromUtf8(e.what())}});
    }
    if (*alive) {
        session_.releaseAuthSuccessSignal(QStringLiteral("conversation_response"));
    }
}

// Closes the request a sync answer belongs to. The repair is offered the answer first, and the
// background paging gets it only if the repair does not claim it.
void InboundPersistence::finishSyncResponse(const QVariantMap& event) {
    const QString conv = convOf(event);
    if (conv.isEmpty()) {
        return;
    }
    const QVariant dataValue = event.value("data");
    const qint64 pageMax = isList(dataValue) ? maxSeqOf(mapsOnly(dataValue.toList())) : 0;
    const bool hasMore = event.value("hasMore").typeId() == QMetaType::Bool && event.value("hasMore").toBool();
    const qint64 next = toIntOr(event.value("nextAfterSeqId"));
    std::optional<qint64> target;
    // The server's cursor wins over the page's own maximum. With nextAfterSeqId 120 and a page
    // ending at 118 the target is 120; without a cursor it is 118; with neither it stays unset.
    if (next >= 1) {
        target = next;
    } else if (pageMax >= 1) {
        target = pageMax;
    }
    std::optional<qint64> retryAfter;
    // Left unset when absent or null, so that the repair can tell no given delay from a delay of
    // 0.
    if (event.contains("retryAfterMs") && !event.value("retryAfterMs").isNull()) {
        retryAfter = toIntOr(event.value("retryAfterMs"));
    }
    const bool rateLimited =
        event.value("rateLimited").typeId() == QMetaType::Bool && event.value("rateLimited").toBool();
    // True means the answer was handled as a private sync. Returning here keeps the same answer
    // from also driving the background chain, which would request the next page a second time.
    if (repair_.completePrivateSync(conv, rateLimited, textOf(event.value("requestId")), retryAfter, hasMore, target)) {
        return;
    }
    pager_.continueBackgroundPaging(event);
}

}  // namespace qv
