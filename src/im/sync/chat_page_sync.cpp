/*
 * Opens one chat and keeps its record list in step with the local store and the server.
 * syncOnOpen() drives the work in a fixed order: hold incoming events, read the user, the stored
 * conversation row, the pins and the cleared boundary, show the first local page, replay the held
 * events, then let chooseStrategy() pick what to ask of the server. Rows from the store become
 * view messages and go through merge() into the shared records, after which notify() and
 * bumpRevision() tell the outside. Scrolling back (loadMore) and holes in the numbering (fillGap)
 * try the store before the server, and the hole bookkeeping is process-wide. Coroutines copy
 * alive_ and test it after a co_await, because the page may be destroyed meanwhile.
 */
#include "im/sync/chat_page_sync.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

#include "core/base/clock.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"

namespace qv {

namespace {

const QString kSync = QStringLiteral("IM_SYNC");
const QString kMsg = QStringLiteral("IM_MSG");
const QString kDb = QStringLiteral("IM_DB");

// Gap-fill bookkeeping shared by every page of the process, so that a page
// opened again does not restart the spacing of a hole it just asked for.
struct GapFillState {
    // Keys built by gapKey() whose fill is running now; a second request for the same range is
    // dropped.
    QSet<QString> inFlight;
    // Clock time in milliseconds at which the last admitted fill of a key began.
    QHash<QString, qint64> lastAttempt;
    // Keyed by the bare conversation id, unlike the other members: start times within the rate
    // window, which cap the fills of one conversation whatever their ranges.
    QHash<QString, QList<qint64>> conversationAttempts;
    // Tries per key, including the one that went over the limit and led to the tombstone.
    QHash<QString, int> attempts;
    // Ranges given up as holes the server cannot fill.
    QSet<QString> tombstones;
};

// Built at the first call and kept until the process ends, so a fill that outlives its page can
// still clear its in-flight mark.
GapFillState& gapState() {
    static GapFillState state;
    return state;
}

// A null or invalid value gives a null text, which isEmpty() treats like an empty one, so callers
// test for both at once.
QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A text holding a JSON object, as a map; none for anything else.
QVariant decodeMap(const QVariant& value) {
    const QString text = textOf(value);
    if (text.isEmpty()) {
        return QVariant();
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Valid JSON is not enough: an array such as [1] parses without error but is no object, and
    // counts as no map.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return QVariant();
    }
    return doc.object().toVariantMap();
}

// The order of the keys is the order of preference; a key that is present with an empty text is
// passed over like a missing one.
QString firstNonEmptyText(const QVariantMap& map, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QString v = textOf(map.value(QLatin1String(key)));
        if (!v.isEmpty()) {
            return v;
        }
    }
    return {};
}

// An outbox row as the list shows it, placed after the newest confirmed
// message (of the first confirmedCount in built) that the user could see when sending.
ChatMessage pendingFromOutboxRow(const QVariantMap& row, const ChatMessages& built, qint64 confirmedCount,
                                 qint64 maxLocal, const std::optional<QString>& me) {
    // Status 1 is a failed send; any other value is shown as still uploading.
    const bool failed = toIntOr(row.value(QStringLiteral("send_status"))) == 1;
    // Without a stored send time the message counts as sent now, so confirmed messages dated up to
    // this moment lie before it.
    const qint64 sentAt =
        row.value(QStringLiteral("sent_at")).isNull() ? Clock::instance().nowMs() : toIntOr(row.value("sent_at"));
    qint64 failedAt = 0;
    // Finds the highest confirmed seq not dated after the send. With seqs 10, 11 and 12 created at
    // 100, 200 and 300 and a send at 250, the result is 11. A message without a creation time
    // counts as time 0 and so qualifies.
    for (qint64 i = 0; i < confirmedCount; ++i) {
        const ChatMessage& m = built.at(i);
        const qint64 seq = m.seqId;
        if (seq > 0 && seq < ChatPageSync::kPendingSeqId && m.createdAt.value_or(0) <= sentAt) {
            failedAt = std::max(failedAt, seq);
        }
    }
    // No loaded message is old enough, so the newest seq of the page stands in; it is 0 when the
    // store gave no rows.
    if (failedAt <= 0) {
        failedAt = maxLocal;
    }
    const QString id = textOf(row.value(QStringLiteral("client_message_id")));
    QString sender = textOf(row.value(QStringLiteral("sender_id")));
    if (sender.isEmpty()) {
        sender = me.value_or(QString());
    }
    ChatMessage pending;
    // The client id serves as both ids until the server has assigned one; the records match on
    // either, so a confirmed copy carrying this client id replaces the entry.
    pending.id = id;
    pending.clientMessageId = id;
    pending.text = textOf(row.value(QStringLiteral("content")));
    pending.contentType = messageContentTypeOf(row.value(QStringLiteral("content_type")));
    pending.senderId = sender;
    pending.isMe = me && sender == *me;
    // The pending value marks an entry without a confirmed seq. Code that looks for confirmed seqs
    // has to leave out values from this one upwards, as the loop above and findGaps() do.
    pending.seqId = ChatPageSync::kPendingSeqId;
    pending.createdAt = sentAt;
    pending.failedAtMaxSeqId = failedAt;
    pending.time = failed ? QStringLiteral("发送失败") : QStringLiteral("上传中...");
    pending.sendFailed = failed;
    pending.replyTo = decodeMap(row.value(QStringLiteral("reply_to_json")));
    if (!pending.replyTo.isValid()) pending.replyTo = nullVariant();
    return pending;
}

}  // namespace

ChatPageSync::ChatPageSync(ChatOpenRequest request, std::shared_ptr<ConversationStore> conversations,
                           std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> messages,
                           QObject* parent)
    : ChatPageSync(std::move(request), std::move(conversations), std::move(transport), std::move(messages),
                   std::make_unique<ChatPageRecords>(), parent) {}

ChatPageSync::ChatPageSync(ChatOpenRequest request, std::shared_ptr<ConversationStore> conversations,
                           std::shared_ptr<ChatTransport> transport, std::shared_ptr<MessageStore> messages,
                           std::unique_ptr<ChatPageRecords> records, QObject* parent)
    : QObject(parent),
      request_(std::move(request)),
      transport_(std::move(transport)),
      messages_(std::move(messages)),
      conversations_(conversations ? std::move(conversations) : std::make_shared<NoConversationStore>()),
      records_(records ? std::move(records) : std::make_unique<ChatPageRecords>()) {
    const QVariantMap& c = request_.conversation;
    // The key "conversationId" wins over "id". With neither, conversationId_ stays unset and the
    // steps that need a conversation are skipped.
    QString id = textOf(c.value(QStringLiteral("conversationId")));
    if (id.isEmpty()) {
        id = textOf(c.value(QStringLiteral("id")));
    }
    if (!id.isEmpty()) {
        conversationId_ = id;
    }
    // The context object for the transport's subscriptions: they end together when it is deleted.
    streams_ = new QObject(this);
}

// Suspended coroutines hold their own reference to this flag, so it can still be read once the
// page's members are gone.
ChatPageSync::~ChatPageSync() { *alive_ = false; }

// Deleting the context drops the subscriptions in one go; a new one is made at once because later
// subscriptions need a valid context.
void ChatPageSync::cancelSubscriptions() {
    delete streams_;
    streams_ = new QObject(this);
}

// A missing type reads as 0, which loadPeerOrGroupState() handles as a one-to-one chat.
int ChatPageSync::conversationType() const {
    return static_cast<int>(toIntOr(request_.conversation.value(QStringLiteral("type")), 0));
}

// This and the empty bodies below are the points where the sync steps report or hand over work;
// here they do nothing, which is enough for a page without a screen.
void ChatPageSync::notify() {}

void ChatPageSync::startSendTimeout(const QString& /*clientMessageId*/) {}

QCoro::Task<void> ChatPageSync::checkFriendship(QString /*peerUserId*/) { co_return; }

void ChatPageSync::loadGroupSettings() {}

void ChatPageSync::adoptStoredConversation(const QVariantMap& /*row*/) {}

void ChatPageSync::requestLoadMore() {}

void ChatPageSync::onEvent(const QVariantMap& /*event*/) {}

// Signals a change of the message list, and also that loadMore() has run out of history. Pin
// results and the unread mark go through notify() alone.
void ChatPageSync::bumpRevision() {
    ++revision_;
    Q_EMIT revisionChanged(revision_);
}

void ChatPageSync::holdEventsUntilFirstPage() {
    // Engaged before the subscription is made, so that even an event delivered during the
    // subscribing call is queued. Whether this optional is engaged is the whole switch between
    // queueing and direct handling.
    eventsBeforeFirstPage_.emplace();
    transport_->messageEvents(streams_, [this](QVariantMap event) {
        if (eventsBeforeFirstPage_) {
            eventsBeforeFirstPage_->append(std::move(event));
        } else {
            onEvent(event);
        }
    });
}

QCoro::Task<void> ChatPageSync::readCurrentUser() {
    auto alive = alive_;
    paging_.pendingHistoryConversationId.reset();
    const QString userIdKey = QStringLiteral("userId");
    std::optional<QString> me = co_await prefsGetString(userIdKey);
    if (!*alive) {
        co_return;
    }
    // An empty stored id counts as no user, and without a user loadInitialPage() reads nothing
    // from the store.
    myUserId_ = me && !me->isEmpty() ? me : std::nullopt;
}

// Has to run before chooseStrategy(), which compares the server's newest seq taken here with what
// is shown.
void ChatPageSync::adoptStoredRow(const QVariantMap& row) {
    adoptStoredConversation(row);
    serverMaxSeqId_ = toIntOr(row.value(QStringLiteral("server_max_seq_id")));
    unreadCount_ = toIntOr(row.value(QStringLiteral("unread_count")));
    peerReadSeqId_ = toIntOr(row.value(QStringLiteral("peer_read_seq_id")));
    qint64 myRead = toIntOr(row.value(QStringLiteral("my_device_read_seq_id")));
    // The device's own read point is preferred; below 1 it is taken as not set and the general
    // read point is used.
    if (myRead < 1) {
        myRead = toIntOr(row.value(QStringLiteral("read_seq_id")));
    }
    // The mark takes the read point itself: 3 unread with a read point of 40 gives 40. With
    // nothing unread, or no known read point, it is left as it was.
    if (unreadCount_ > 0 && myRead > 0) {
        firstUnreadSeqId_ = myRead;
    }
}

QCoro::Task<void> ChatPageSync::loadPeerOrGroupState(int type) {
    auto alive = alive_;
    // Everything except types 1 and 2 is treated as a one-to-one chat, including a conversation
    // without a type.
    if (type != 1 && type != 2) {
        const QString peer = firstNonEmptyText(request_.conversation, {"peerId", "peerUserId", "peer_user_id"});
        if (!peer.isEmpty()) {
            transport_->sendPresenceQuery(peer);
            // Awaited, so the opening goes on only after the friendship is known; later changes of
            // the conversation list repeat the check in the background.
            co_await refreshFriendship(peer);
            if (!*alive) {
                co_return;
            }
            transport_->conversationsChanged(
                streams_, [this, peer] { spawn(refreshFriendship(peer), QStringLiteral("check friendship")); });
        }
    } else if (type == 1 && conversationId_) {
        loadGroupSettings();
    }
}

// Must finish before the first page is read: the cleared boundary limits that query and later
// decides where a catch-up may start.
QCoro::Task<void> ChatPageSync::loadPinsAndClearedBoundary() {
    auto alive = alive_;
    if (conversationId_) {
        pinnedMessages_ = co_await conversations_->getPinnedMessages(*conversationId_);
        if (!*alive) {
            co_return;
        }
        // Subscribed after the stored pins were read, so that a result arriving from now on
        // replaces the stored list and not the reverse.
        transport_->pinResultEvents(streams_, [this](QVariantMap event) { applyPinResult(event); });
        clearedBeforeSeqId_ = co_await conversations_->getClearedBeforeSeqId(*conversationId_);
        if (!*alive) {
            co_return;
        }
    }
}

// Call once the first page is in the list: the held events may refer to messages that must already
// be there.
void ChatPageSync::followLiveUpdates() {
    applyEventsHeldForFirstPage();
    transport_->authSuccessSignals(streams_, [this] {
        // Both values are read when the signal comes, not when it is connected, so a reconnect
        // continues from the newest seq shown by then. With no confirmed message there is no
        // cursor and nothing is asked.
        if (localMaxSeqId() > 0 && conversationId_) {
            // Set before the request goes out, as in loadMore() and checkInitialGap(), so that it
            // stands by the time an answer can arrive.
            paging_.pendingHistoryConversationId = conversationId_;
            requestSyncAfter(localMaxSeqId());
        }
    });
    transport_->unconfirmedOnDisconnect(streams_, [this](QStringList ids) { markUnconfirmed(ids); });
}

void ChatPageSync::reportOpened(const QString& conv) {
    ImLogger::instance().info(
        kMsg, QStringLiteral("open chat"),
        {{"convId", conv},
         {"localMaxSeq", localMaxSeqId()},
         {"localCount", messages().size()},
         {"clearedBeforeSeqId", clearedBeforeSeqId_},
         {"targetSeqId", request_.jumpTargetSeqId ? QVariant(*request_.jumpTargetSeqId) : QVariant()}});
    // The read point is the newest seq in the local list, reported before the server has been
    // asked for anything newer.
    transport_->reportReadPoint(conv, localMaxSeqId());
    paging_.pendingHistoryConversationId = conv;
}

QCoro::Task<void> ChatPageSync::syncOnOpen() {
    auto alive = alive_;
    // Subscribed before the first read: an event (an acknowledgement above
    // all) that comes while the first page is read from the store would be
    // lost otherwise, and a page whose rows were read before the event's
    // write would show their old state for ever. Until that page is in the
    // list the events wait, and are then applied to it in arrival order.
    holdEventsUntilFirstPage();
    // 1. Who is reading.
    co_await readCurrentUser();
    if (!*alive) {
        co_return;
    }

    // 2. What the store knows of the conversation.
    if (conversationId_) {
        const std::optional<QVariantMap> row = co_await conversations_->getConversation(*conversationId_);
        if (!*alive) {
            co_return;
        }
        if (row) {
            adoptStoredRow(*row);
        }
    }

    // 3. The open conversation.
    transport_->setActiveConversationId(conversationId_);
    const int type = conversationType();
    if (type == 1 && conversationId_) {
        // Not awaited: clearing the mentions need not delay the first page.
        spawn(conversations_->clearMentions(*conversationId_), QStringLiteral("clear mentions"));
    }

    // 5. Peer state of a one-to-one chat, group settings of a group.
    co_await loadPeerOrGroupState(type);
    if (!*alive) {
        co_return;
    }

    // 6. and 7. Pinned messages and the cleared boundary.
    co_await loadPinsAndClearedBoundary();
    if (!*alive) {
        co_return;
    }

    // 8. The first local page.
    co_await loadInitialPage();
    if (!*alive) {
        co_return;
    }

    // 9. Live updates, those held during the first page first; after every
    // reconnect, everything after what is shown.
    followLiveUpdates();

    // 10.
    if (!conversationId_) {
        co_return;
    }
    const QString conv = *conversationId_;
    // 11. and 12.
    reportOpened(conv);

    // 13. and 14.
    co_await chooseStrategy();
    if (!*alive) {
        co_return;
    }
    // After a reset to recent history the list holds just unsent entries, so there are no two
    // confirmed seqs with a hole between them to look for.
    if (!recentHistorySession_) {
        checkInitialGap();
    }
}

// Takes the id by value, so the coroutine owns its text after the caller's copy is gone.
QCoro::Task<void> ChatPageSync::refreshFriendship(QString peer) { co_await checkFriendship(std::move(peer)); }

void ChatPageSync::applyPinResult(const QVariantMap& event) {
    // The conversation id and the pin list may each sit at the top of the event or inside its data
    // map; the top level is tried first. An event for another conversation is ignored.
    QString conv = extractConversationId(event).value_or(QString());
    const QVariantMap data = event.value(QStringLiteral("data")).toMap();
    if (conv.isEmpty()) {
        conv = extractConversationId(data).value_or(QString());
    }
    if (!conversationId_ || conv != *conversationId_) {
        return;
    }
    QVariant all = event.value(QStringLiteral("allPinned"));
    if (all.typeId() != QMetaType::QVariantList) {
        all = data.value(QStringLiteral("allPinned"));
    }
    // The event carries the full list, which replaces the old one. Without a list the pins stay as
    // they are, though notify() is still called.
    if (all.typeId() == QMetaType::QVariantList) {
        pinnedMessages_ = all.toList();
    }
    notify();
}

void ChatPageSync::markUnconfirmed(const QStringList& clientMessageIds) {
    // Unanswered when the connection went, not refused: it waits for the
    // next connection's replay, whose answer, time-out or give-up decides.
    const bool changed = records_->updateEntries(clientMessageIds, [](ChatMessage& m) {
        // An entry that is not marked failed reports no change, so if none was, the list is
        // neither resorted nor announced.
        if (!m.sendFailed) {
            return false;
        }
        m.sendFailed = false;
        m.failedAtMaxSeqId.reset();
        return true;
    });
    if (changed) {
        notify();
        bumpRevision();
    }
}

// The tests run in order of priority and the first that fits wins. In them d is the newest seq
// shown, s the server's newest as stored, and c the cleared boundary. conversationId_ must be set.
// With s = 120, d = 100 and c = 0 the gap is 20: within the long-offline limit that means a sync
// after 100, beyond it a fresh recent page.
QCoro::Task<void> ChatPageSync::chooseStrategy() {
    const QString conv = *conversationId_;
    const qint64 d = localMaxSeqId();
    const qint64 s = serverMaxSeqId_;
    const qint64 c = clearedBeforeSeqId_;
    auto logStrategy = [&conv](const QString& strategy, QVariantMap fields) {
        fields.insert(QStringLiteral("convId"), conv);
        fields.insert(QStringLiteral("strategy"), strategy);
        ImLogger::instance().info(kSync, QStringLiteral("open chat strategy"), fields);
    };
    // A catch-up counts its pages from its first.
    auto resetPaging = [this] { paging_.syncHops.reset(); };

    const auto target = request_.jumpTargetSeqId;
    // loadInitialPage() has already read around the target. If the message was in the store, no
    // jump request is needed and the ordinary strategies below apply.
    const bool targetShown = target && std::any_of(messages().cbegin(), messages().cend(),
                                                   [&](const ChatMessage& m) { return m.seqId == *target; });
    if (target && !targetShown) {
        logStrategy(QStringLiteral("get_history_around_target"), {{"targetSeqId", *target}});
        // One above the target, because the query asks for what lies before the given seq and the
        // target itself must be included.
        transport_->queryMessagesBefore(conv, *target + 1, kJumpHistoryCount);
    } else if (request_.openedFromNotification) {
        resetToRecentHistory(QStringLiteral("notification_refresh_recent_history"), {{"limit", kRecentHistoryLimit}});
    } else if (d == 0 && c == 0) {
        // Nothing confirmed is shown and nothing was cleared, so there is no seq from which a
        // catch-up could start.
        resetToRecentHistory(QStringLiteral("recent_history_cold"), {{"limit", kRecentHistoryLimit}});
    } else if (s - d > kLongOfflineGap) {
        const qint64 gap = s - d;
        resetToRecentHistory(
            QStringLiteral("recent_history_long_offline"),
            {{"gap", gap}, {"limit", kRecentHistoryLimit}, {"discardedMessagesInUi", messages().size()}});
        // Uses the d taken at the top, since the reset has just emptied the list of confirmed
        // seqs. The recent page brings the newest messages; this asks separately for those
        // following the old end. With d = 0 there is no old end to continue from.
        if (d > 0) {
            ImLogger::instance().info(
                kSync, QStringLiteral("long offline backfill middle"),
                {{"convId", conv}, {"afterSeqId", d}, {"recentLimit", kRecentHistoryLimit}, {"gap", gap}});
            transport_->claimBackgroundPage(conv, d, QStringLiteral("long_offline_backfill"), kSyncLimit);
        }
    } else if (s - d >= 1) {
        // Never ask again for what the user cleared: with nothing shown the
        // cursor starts at the cleared boundary.
        const qint64 after = std::max(d, c);
        resetPaging();
        logStrategy(QStringLiteral("sync_after_max"), {{"afterSeqId", after}, {"gap", s - d}});
        paging_.catchUpAtOpen = true;
        requestSyncAfter(after);
    } else if (d == 0 && c >= 1) {
        resetPaging();
        logStrategy(QStringLiteral("sync_after_cleared"), {{"afterSeqId", c}});
        paging_.catchUpAtOpen = true;
        requestSyncAfter(c);
    } else if (s == 0 && d >= 1) {
        resetPaging();
        logStrategy(QStringLiteral("sync_fallback_no_server_max"), {{"afterSeqId", d}});
        paging_.catchUpAtOpen = true;
        requestSyncAfter(d);
    } else {
        logStrategy(QStringLiteral("no_op_already_latest"), {});
    }
    co_return;
}

void ChatPageSync::resetToRecentHistory(const QString& strategy, QVariantMap fields) {
    fields.insert(QStringLiteral("convId"), *conversationId_);
    fields.insert(QStringLiteral("strategy"), strategy);
    ImLogger::instance().info(kSync, QStringLiteral("open chat strategy"), fields);
    // From here on loadMore() goes straight to the server and syncOnOpen() skips its gap check.
    recentHistorySession_ = true;
    // The user's own unsent and failed messages exist only here and in the
    // outbox: the server's recent page cannot bring them back, so they stay.
    records_->keepUnsentOnly();
    // The shortened list is announced before the query, so it does not go on showing the dropped
    // messages while the answer is out.
    notify();
    bumpRevision();
    transport_->queryRecentMessages(*conversationId_, kRecentHistoryLimit);
}

void ChatPageSync::checkInitialGap() {
    const QString conv = *conversationId_;
    clearStaticStateFor(conv);
    const QList<ChatGap> gaps = findGaps(clearedBeforeSeqId_);
    if (gaps.isEmpty()) {
        return;
    }
    // findGaps() lists the highest hole first, and a single request is made for that one.
    const ChatGap newest = gaps.first();
    ImLogger::instance().warn(kSync, QStringLiteral("initial load gap detected"),
                              {{"convId", conv},
                               {"gapFrom", newest.from},
                               {"gapTo", newest.to},
                               {"size", newest.to - newest.from + 1},
                               {"totalGaps", gaps.size()}});
    paging_.pendingHistoryConversationId = conv;
    // For a hole from 16 to 19 this asks for a full page before 20, which can reach below the hole
    // into older ones.
    transport_->queryMessagesBefore(conv, newest.to + 1, kPageSize);
}

void ChatPageSync::requestSyncAfter(qint64 afterSeqId, int limit) {
    if (!conversationId_) {
        return;
    }
    const QVariantMap& c = request_.conversation;
    // A direct chat names its peer and type along with the conversation; for others both are left
    // out. A peer id of blanks counts as missing, and the second spelling of the key is then
    // tried.
    if (isDirectConversationMap(c)) {
        QString peer = textOf(c.value(QStringLiteral("peerUserId")));
        if (peer.trimmed().isEmpty()) {
            peer = textOf(c.value(QStringLiteral("peer_user_id")));
        }
        transport_->requestSync(*conversationId_, afterSeqId, true, conversationType(), peer.trimmed(), limit);
    } else {
        transport_->requestSync(*conversationId_, afterSeqId, false, std::nullopt, std::nullopt, limit);
    }
}

// Distances are in pixels from either end of the list. In a short list both can be small at once,
// and then both parts run.
void ChatPageSync::onScrolled(double fromNewestPx, double fromOldestPx) {
    if (fromNewestPx <= kAtNewestPx && firstUnreadSeqId_) {
        firstUnreadSeqId_.reset();
        notify();
    }
    if (fromOldestPx <= kNearOldestPx) {
        requestLoadMore();
    }
}

QCoro::Task<void> ChatPageSync::loadInitialPage() {
    auto alive = alive_;
    // The user is needed to tell own messages from others, so without one no rows are read.
    if (!conversationId_ || !myUserId_) {
        co_return;
    }
    const QString conv = *conversationId_;
    QVariantList rows;
    if (request_.jumpTargetSeqId) {
        rows =
            co_await messages_->getMessagesAroundSeq(conv, *request_.jumpTargetSeqId, clearedBeforeSeqId_, kJumpRadius);
    } else {
        // No upper bound, so the page starts at the newest stored message; the cleared boundary
        // keeps out what the user removed.
        rows = co_await messages_->queryMessagesBySeq(conv, std::nullopt, clearedBeforeSeqId_, std::nullopt,
                                                      kInitialPageSize);
    }
    if (!*alive) {
        co_return;
    }
    ChatMessages built;
    qint64 maxLocal = 0;
    for (const QVariant& row : rows) {
        built.append(toViewMessage(row.toMap()));
        maxLocal = std::max(maxLocal, toIntOr(row.toMap().value(QStringLiteral("seq_id"))));
    }
    // With an empty store the loading state is left on, as there is nothing to show yet.
    if (!rows.isEmpty()) {
        initialLoading_ = false;
    }

    const std::optional<QString> outboxOf = conv;
    const QVariantList outbox = co_await messages_->getPendingMessages(outboxOf);
    if (!*alive) {
        co_return;
    }
    QStringList waiting;
    // Taken before the outbox rows are appended to the same list, so that placing a pending
    // message looks at stored messages alone.
    const qint64 confirmedCount = built.size();
    for (const QVariant& item : outbox) {
        const QVariantMap row = item.toMap();
        const bool failed = toIntOr(row.value(QStringLiteral("send_status"))) == 1;
        ChatMessage pending = pendingFromOutboxRow(row, built, confirmedCount, maxLocal, myUserId_);
        // Copied out before the record is moved into the list.
        const QString id = pending.clientMessageId;
        built.append(std::move(pending));
        if (!failed) {
            waiting.append(id);
        }
    }
    if (built.isEmpty()) {
        co_return;
    }
    // Merged before the time-outs start, so that a time-out finds its entry in the list. Failed
    // rows get none, as they are no longer being sent.
    merge(built);
    for (const QString& id : waiting) {
        startSendTimeout(id);
    }
    notify();
    bumpRevision();
}

void ChatPageSync::applyEventsHeldForFirstPage() {
    if (!eventsBeforeFirstPage_) {
        return;
    }
    // Still held while they are applied: an event that a handler causes
    // waits behind those that came before it.
    auto alive = alive_;
    // The queue is tested again after each event, so additions made meanwhile are picked up: with
    // A and B held and A causing C, the order is A, B, C.
    while (!eventsBeforeFirstPage_->isEmpty()) {
        const QVariantMap event = eventsBeforeFirstPage_->takeFirst();
        onEvent(event);
        if (!*alive) {
            return;
        }
    }
    // Dropping the queue is what switches the subscription over to direct handling.
    eventsBeforeFirstPage_.reset();
}

void ChatPageSync::mergeMessages(const ChatMessages& incoming) { merge(incoming); }

// The records replace, append and resort; telling the outside is left to the caller, which can
// then announce several changes once.
void ChatPageSync::merge(const ChatMessages& incoming) { records_->merge(incoming); }

// Compares neighbouring seqs in descending order, so holes come out highest first. Seqs 20, 15 and
// 14 give one hole, 16 to 19. Fewer than two entries give none, and what may be missing above the
// newest or below the oldest is not reported.
QList<ChatGap> ChatPageSync::findGaps(qint64 clearedBeforeSeqId) const {
    const qint64 c = clearedBeforeSeqId;
    QList<qint64> seqs;
    for (const ChatMessage& m : messages()) {
        seqs.append(m.seqId);
    }
    // The list may be in an order other than by seq, so a separate copy of the seqs is sorted.
    std::sort(seqs.begin(), seqs.end(), std::greater<>());
    QList<ChatGap> gaps;
    for (qsizetype i = 0; i + 1 < seqs.size(); ++i) {
        const qint64 a = seqs.at(i);
        const qint64 b = seqs.at(i + 1);
        // Unsent entries and those without a seq bound no hole; equal or adjacent seqs leave
        // nothing between them.
        if (a >= kPendingSeqId || b >= kPendingSeqId || a <= 0 || b <= 0 || a - b <= 1) {
            continue;
        }
        if (c >= 1 && c >= a - 1) {
            continue;  // the whole hole lies in the cleared history
        }
        // A boundary inside the hole cuts off its cleared part: for the hole 16 to 19 with c = 17,
        // what remains is 18 to 19. With c = 19 the test above has already skipped it.
        const qint64 from = (c > 0 && c >= b + 1) ? c + 1 : b + 1;
        gaps.append({from, a - 1});
    }
    return gaps;
}

// For instance "c1|16-19". The exact range is part of the key, so a hole that has shrunk is a new
// one with its own tries and spacing.
QString ChatPageSync::gapKey(const QString& conversationId, qint64 fromSeq, qint64 toSeq) {
    return conversationId + QLatin1Char('|') + QString::number(fromSeq) + QLatin1Char('-') + QString::number(toSeq);
}

bool ChatPageSync::isTombstoned(const QString& key) { return gapState().tombstones.contains(key); }

void ChatPageSync::clearStaticStateFor(const QString& conversationId) {
    GapFillState& s = gapState();
    // The separator belongs to the prefix: without it, clearing "c1" would also clear the keys of
    // "c12".
    const QString prefix = conversationId + QLatin1Char('|');
    auto dropPrefixed = [&prefix](auto& container) {
        for (auto it = container.begin(); it != container.end();) {
            if (it->startsWith(prefix)) {
                // erase() returns the next element, so the iterator must not be advanced as well.
                it = container.erase(it);
            } else {
                ++it;
            }
        }
    };
    auto dropPrefixedKeys = [&prefix](auto& hash) {
        for (auto it = hash.begin(); it != hash.end();) {
            if (it.key().startsWith(prefix)) {
                it = hash.erase(it);
            } else {
                ++it;
            }
        }
    };
    dropPrefixed(s.inFlight);
    dropPrefixed(s.tombstones);
    dropPrefixedKeys(s.lastAttempt);
    dropPrefixedKeys(s.attempts);
    // This one is keyed by the conversation id itself, so no prefix search is needed.
    s.conversationAttempts.remove(conversationId);
}

void ChatPageSync::resetSharedStateForTests() { gapState() = GapFillState{}; }

// The tests run from cheapest to final: already running, asked too recently, too many for the
// conversation, too many for this range. A call refused by the first two uses up neither a rate
// slot nor a try. bypassRateCap lifts the third alone. The arguments are taken by value because
// they are needed after the co_await.
QCoro::Task<void> ChatPageSync::fillGap(QString conversationId, qint64 fromSeq, qint64 toSeq, QString trigger,
                                        bool bypassRateCap) {
    GapFillState& s = gapState();
    const QString key = gapKey(conversationId, fromSeq, toSeq);
    const qint64 now = Clock::instance().nowMs();
    if (s.inFlight.contains(key)) {
        co_return;
    }
    const auto last = s.lastAttempt.constFind(key);
    if (last != s.lastAttempt.constEnd() && now - *last < kGapRetrySpacingMs) {
        co_return;
    }
    if (!bypassRateCap) {
        QList<qint64>& times = s.conversationAttempts[conversationId];
        // A sliding window: times older than its length fall out before the rest are counted.
        times.removeIf([now](qint64 t) { return now - t > kGapRateWindowMs; });
        if (times.size() >= kGapRateCap) {
            ImLogger::instance().warn(kSync, QStringLiteral("gap fill rate-capped"),
                                      {{"convId", conversationId},
                                       {"gapFrom", fromSeq},
                                       {"gapTo", toSeq},
                                       {"attempts", times.size()},
                                       {"windowSec", kGapRateWindowMs / 1000}});
            co_return;
        }
        times.append(now);
    }
    // Tries numbered 1 to kGapMaxAttempts run; the next one tombstones the range instead. The
    // count is not reset by a fill that ends normally, so a range that keeps coming back is given
    // up in the end.
    const int attempts = ++s.attempts[key];
    if (attempts > kGapMaxAttempts) {
        s.tombstones.insert(key);
        ImLogger::instance().warn(kSync, QStringLiteral("gap fill tombstoned"),
                                  {{"convId", conversationId},
                                   {"gapFrom", fromSeq},
                                   {"gapTo", toSeq},
                                   {"attempts", attempts},
                                   {"reason", "server_hole_unresolvable"}});
        co_return;
    }
    // Marked before the co_await, since another call for the same range can arrive while this one
    // is suspended.
    s.inFlight.insert(key);
    s.lastAttempt.insert(key, now);
    // A store or transport error is logged here and goes no further, so the mark below is still
    // removed and the range can be tried again.
    try {
        co_await fillGapBody(conversationId, fromSeq, toSeq, trigger);
    } catch (const std::exception& e) {
        ImLogger::instance().warn(kSync, QStringLiteral("gap fill error"),
                                  {{"convId", conversationId},
                                   {"gapFrom", fromSeq},
                                   {"gapTo", toSeq},
                                   {"error", QString::fromUtf8(e.what())}});
    }
    // Removed once the request has been sent, not when the server answers; until then the retry
    // spacing holds back repeats. Nothing after the co_await touches the page's members, as the
    // page may be gone.
    gapState().inFlight.remove(key);
}

QCoro::Task<void> ChatPageSync::fillGapBody(QString conversationId, qint64 fromSeq, qint64 toSeq, QString trigger) {
    auto alive = alive_;
    const qint64 rangeSize = toSeq - fromSeq + 1;
    // For 16 to 19 the range size is 4 and so is the limit. An inverted range still queries with a
    // limit of 1, but the size test below then ends the fill without asking the server.
    const int queryLimit = static_cast<int>(std::clamp<qint64>(rangeSize, 1, std::numeric_limits<int>::max()));
    // Copies: the page may close while the store works.
    const std::shared_ptr<MessageStore> messages = messages_;
    const std::shared_ptr<ChatTransport> transport = transport_;
    const QVariantList rows = co_await messages->queryMessagesBySeq(conversationId, toSeq + 1, 0, fromSeq, queryLimit);
    // The query result is of use just to a living page, since building and merging the messages
    // reads its members.
    if (!rows.isEmpty() && *alive) {
        ImLogger::instance().info(kSync, QStringLiteral("gap fill db-hit"),
                                  {{"convId", conversationId},
                                   {"gapFrom", fromSeq},
                                   {"gapTo", toSeq},
                                   {"dbRows", rows.size()},
                                   {"rangeSize", rangeSize},
                                   {"trigger", trigger}});
        ChatMessages page;
        page.reserve(rows.size());
        for (const QVariant& row : rows) {
            page.append(toViewMessage(row.toMap()));
        }
        merge(page);
        notify();
        bumpRevision();
    }
    // As many rows as the range has seqs means the store had the whole hole. With fewer, the
    // server is asked for the full range again, and the records replace the rows that come twice.
    if (rows.size() >= rangeSize || !*alive) {
        co_return;
    }
    // Two more than the hole's size: 16 to 19 asks for 6. A large hole is cut to the maximum for
    // one fetch.
    const int limit = static_cast<int>(std::clamp<qint64>(toSeq - fromSeq + 3, 1, kGapFetchMax));
    ImLogger::instance().info(kSync, QStringLiteral("gap fill ws fetch"),
                              {{"convId", conversationId},
                               {"gapFrom", fromSeq},
                               {"gapTo", toSeq},
                               {"rangeSize", rangeSize},
                               {"limit", limit},
                               {"trigger", trigger}});
    // Counted before the query is sent, so that its answer finds the count already raised.
    if (conversationId_ && *conversationId_ == conversationId) ++paging_.gapFetchesUnanswered;
    transport->queryMessagesBefore(conversationId, toSeq + 1, limit);
}

QCoro::Task<void> ChatPageSync::loadMore(qint64 beforeSeqId) {
    auto alive = alive_;
    if (!conversationId_) {
        co_return;
    }
    const QString conv = *conversationId_;
    // After a reset to recent history the store may lack messages between the recent page and its
    // own older rows, so reading on from it could leave a hole. loadingMore stays as it is,
    // because the answer is still to come.
    if (recentHistorySession_) {
        ImLogger::instance().info(
            kSync, QStringLiteral("load more ws only"),
            {{"convId", conv}, {"beforeSeqId", beforeSeqId}, {"reason", "recent_history_session"}});
        paging_.pendingHistoryConversationId = conv;
        transport_->queryMessagesBefore(conv, beforeSeqId, kPageSize);
        co_return;
    }
    // The lower edge of the window does not go below 0. The upper limit is raised to 0 as well,
    // since clamp needs its bounds in order even for a negative beforeSeqId.
    const qint64 minSeqId = std::clamp<qint64>(beforeSeqId - kLoadMoreWindow, 0, std::max<qint64>(beforeSeqId, 0));
    ImLogger::instance().debug(
        kDb, QStringLiteral("load more window"),
        {{"convId", conv}, {"beforeSeqId", beforeSeqId}, {"minSeqId", minSeqId}, {"pageSize", kPageSize}});
    const QVariantList rows =
        co_await messages_->queryMessagesBySeq(conv, beforeSeqId, clearedBeforeSeqId_, minSeqId, kPageSize);
    if (!*alive) {
        co_return;
    }
    ImLogger::instance().debug(
        kDb, QStringLiteral("load more db"),
        {{"convId", conv}, {"requested", kPageSize}, {"returned", rows.size()}, {"beforeSeqId", beforeSeqId}});
    // A short page whose oldest row lies well above the window's lower edge means the store has no
    // rows for the rest of the window. It is logged; the flow does not change.
    if (!rows.isEmpty() && rows.size() < kPageSize) {
        qint64 oldest = std::numeric_limits<qint64>::max();
        for (const QVariant& r : rows) {
            oldest = std::min(oldest, toIntOr(r.toMap().value(QStringLiteral("seq_id"))));
        }
        if (oldest > minSeqId + 1) {
            ImLogger::instance().warn(kDb, QStringLiteral("load more db window cut-off"),
                                      {{"convId", conv},
                                       {"requested", kPageSize},
                                       {"returned", rows.size()},
                                       {"dbOldestSeqId", oldest},
                                       {"minSeqId", minSeqId},
                                       {"beforeSeqId", beforeSeqId}});
        }
    }
    if (!rows.isEmpty()) {
        ChatMessages page;
        page.reserve(rows.size());
        for (const QVariant& row : rows) {
            page.append(toViewMessage(row.toMap()));
        }
        merge(page);
        notify();
        bumpRevision();
        // A full page ends the request here. A short one is shown at once, and the code goes on to
        // ask the server from the same seq; rows that come back again replace their listed copies.
        if (rows.size() >= kPageSize) {
            paging_.loadingMore = false;
            paging_.lastLoadMoreAt = Clock::instance().nowMs();
            notify();
            co_return;
        }
    }
    // The server has nothing older either, so the request ends without a query and the paging
    // state is released.
    if (!paging_.hasMoreBefore) {
        ImLogger::instance().info(kMsg, QStringLiteral("load more exhausted"),
                                  {{"convId", conv}, {"reason", "db_empty"}});
        paging_.loadingMore = false;
        paging_.lastLoadMoreAt = Clock::instance().nowMs();
        notify();
        bumpRevision();
        co_return;
    }
    ImLogger::instance().info(kSync, QStringLiteral("load more ws"), {{"convId", conv}, {"beforeSeqId", beforeSeqId}});
    paging_.pendingHistoryConversationId = conv;
    transport_->queryMessagesBefore(conv, beforeSeqId, kPageSize);
}

QCoro::Task<QMap<QString, qint64>> ChatPageSync::loadGroupReadMap(QString /*conversationId*/) {
    co_return QMap<QString, qint64>();
}

ChatMessage ChatPageSync::toViewMessage(const QVariantMap& row) const {
    const QString sender = textOf(row.value(QStringLiteral("sender_id")));
    const QVariant created = row.value(QStringLiteral("created_at"));
    ChatMessage m;
    // Left unset when the row has no time; timeLabel() then gives its "just now" text.
    if (!created.isNull() && created.isValid()) {
        m.createdAt = toIntOr(created);
    }
    m.id = textOf(row.value(QStringLiteral("id")));
    m.text = textOf(row.value(QStringLiteral("content")));
    m.contentType = messageContentTypeOf(row.value(QStringLiteral("content_type")));
    m.senderId = sender;
    // False when the user is unknown or the row names no sender, so two missing ids do not pass
    // for a match.
    m.isMe = myUserId_ && !sender.isEmpty() && sender == *myUserId_;
    m.seqId = toIntOr(row.value(QStringLiteral("seq_id")));
    m.isRecalled = toIntOr(row.value(QStringLiteral("is_recalled"))) == 1;
    m.time = timeLabel(m.createdAt, Clock::instance().nowMs());
    const QVariant reply = decodeMap(row.value(QStringLiteral("reply_to_json")));
    // An unreadable or absent reply becomes the explicit null value, not an invalid variant, like
    // the sender's name and avatar below.
    m.replyTo = reply.isValid() ? reply : nullVariant();
    m.senderName = nullVariant();
    m.senderAvatar = nullVariant();
    // A sender missing from members_ keeps the null name and avatar set above.
    const auto member = members_.constFind(sender);
    if (member != members_.constEnd()) {
        const QString n = firstNonEmptyText(*member, {"myNickname", "displayName", "display_name"});
        if (!n.isEmpty()) {
            m.senderName = n;
        }
        // Chosen by the presence of the key, not by its value: an avatarUrl that is present but
        // null leaves the avatar null, without a look at avatar_url.
        const QVariant a = member->contains(QStringLiteral("avatarUrl")) ? member->value(QStringLiteral("avatarUrl"))
                                                                         : member->value(QStringLiteral("avatar_url"));
        if (!a.isNull() && a.isValid()) {
            m.senderAvatar = a;
        }
        m.senderRole = static_cast<int>(toIntOr(member->value(QStringLiteral("role"))));
    }
    return m;
}

// Goes by calendar days in local time, not by elapsed hours: a message from 23:59 read at 00:01
// already carries its date. Read on 3 May 2024, one from 09:05 that day shows "09:05", from 1 May
// "5月1日 09:05", and from the last day of 2023 "2023年12月31日 09:05".
QString ChatPageSync::timeLabel(std::optional<qint64> createdAtMs, qint64 nowMs) {
    if (!createdAtMs) {
        return QStringLiteral("刚刚");
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(*createdAtMs);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    const QString hm = at.toString(QStringLiteral("HH:mm"));
    if (at.date() == now.date()) {
        return hm;
    }
    if (at.date().year() == now.date().year()) {
        return QStringLiteral("%1月%2日 %3").arg(at.date().month()).arg(at.date().day()).arg(hm);
    }
    return QStringLiteral("%1年%2月%3日 %4").arg(at.date().year()).arg(at.date().month()).arg(at.date().day()).arg(hm);
}

}  // namespace qv
