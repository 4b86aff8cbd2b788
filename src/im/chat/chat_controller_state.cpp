// The conversation state of an open chat: conversation keys, read points,
// group members, roles and settings, typing, presence and the mention
// picker.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "im/api/group_channel.h"
#include "im/chat/chat_message_controller.h"
#include "im/conversations/conversation.h"

namespace qv {

namespace {

// Keeps the state of an open chat in step with stored data and live events. loadGroupSettings
// seeds the group fields from request_.conversation, subscribes to the group streams, then starts
// loadGroupState for the local store and asks the server for the members. The handlers first check
// that an event belongs to this conversation, then change the shared fields, chiefly members_,
// groupReadMap_ and request_.conversation, and tell the page through rebuild, notify or a signal
// of their own. Typing, presence and the mention picker run beside this with their own flags.
QString stateText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

// Strict on purpose of type: a number 1 or the text "true" counts as false. Values kept as 0 or 1
// therefore need parseIntOrZero and a comparison, as loadGroupSettings does for the snake_case
// keys.
bool stateIsTrue(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

// The stored announcement may be the group's list of announcements (JSON,
// newest first): the newest one's content is what the banner shows.
QString shownAnnouncementText(const QString& stored) {
    if (stored.isEmpty()) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    // Plain text does not parse as a JSON array and falls through to be shown as it is stored.
    if (doc.isArray() && !doc.array().isEmpty() && doc.array().first().isObject()) {
        return doc.array().first().toObject().value(QStringLiteral("content")).toString();
    }
    return stored;
}

}  // namespace

// Builds a fresh map, so a caller holds a snapshot that later joins and leaves do not change.
QVariantMap ChatMessageController::memberMap() const {
    QVariantMap out;
    for (auto it = members_.cbegin(); it != members_.cend(); ++it) {
        out.insert(it.key(), it.value());
    }
    return out;
}

QVariantMap ChatMessageController::groupReadMapValue() const {
    QVariantMap out;
    for (auto it = groupReadMap_.cbegin(); it != groupReadMap_.cend(); ++it) {
        out.insert(it.key(), it.value());
    }
    return out;
}

// The handlers capture this, so the subscriptions gathered in streams_ must end no later than the
// controller does.
void ChatMessageController::subscribeLiveState() {
    transport_->typingEvents(streams_, [this](QVariantMap m) { onTyping(m); });
    transport_->presenceEvents(streams_, [this](QVariantMap m) { onPresence(m); });
    transport_->connectionStateChanges(streams_, [this] { Q_EMIT connectionStateChanged(); });
    // A connection that dropped took the answer to an older page with it.
    transport_->authSuccessSignals(streams_, [this] {
        if (paging_.forgetAnswersOfDroppedConnection()) {
            notify();
        }
    });
}

void ChatMessageController::onConversationUpdated(const QVariantMap& event) {
    const QVariant dv = event.value(QStringLiteral("data"));
    // The changed fields are expected inside "data"; an event without such a map is dropped.
    if (dv.typeId() != QMetaType::QVariantMap) {
        return;
    }
    const QVariantMap d = dv.toMap();
    QString id = stateText(d.value(QStringLiteral("id")));
    if (id.isEmpty()) {
        id = stateText(d.value(QStringLiteral("conversationId")));
    }
    if (id.isEmpty() || id != conversationIdText()) {
        return;
    }
    // Just these keys are taken over from the event, in both spellings where there are two. A
    // field that should follow live updates has to be listed here.
    static const char* const keys[] = {"groupRemark",  "group_remark", "myNickname",   "my_nickname", "groupName",
                                       "group_name",   "groupAvatar",  "group_avatar", "memberCount", "member_count",
                                       "muteAll",      "mute_all",     "blockLinks",   "block_links", "announcement",
                                       "peerUserName", "peerRemark",   "peer_remark"};
    bool changed = false;
    for (const char* k : keys) {
        const QString key = QLatin1String(k);
        // The test for presence comes first so that a key the event leaves out does not overwrite
        // a known value with null. A value equal to the held one causes no notify: memberCount 12
        // arriving over 12 changes nothing.
        if (d.contains(key) && d.value(key) != request_.conversation.value(key)) {
            request_.conversation.insert(key, d.value(key));
            changed = true;
        }
    }
    if (changed) {
        notify();
    }
}

void ChatMessageController::onReadPointUpdated(const QVariantMap& event) {
    // The read point comes either flat or wrapped in "data". The wrapper is opened just when the
    // outer map has no "readSeqId".
    QVariantMap e = event;
    if (!e.contains(QStringLiteral("readSeqId")) &&
        event.value(QStringLiteral("data")).typeId() == QMetaType::QVariantMap) {
        e = event.value(QStringLiteral("data")).toMap();
    }
    const QString u = stateText(e.value(QStringLiteral("userId")));
    // An own read point says nothing about how far the peer has read.
    if (myUserId_ && u == *myUserId_) {
        return;
    }
    const QVariant rv = e.value(QStringLiteral("readSeqId"));
    // Checked before parsing, because parseIntOrZero would not tell a missing value from a real 0.
    if (!rv.isValid() || rv.isNull()) {
        return;
    }
    if (!belongsHere(e)) {
        return;
    }
    const qint64 r = parseIntOrZero(rv);
    // The peer's read point moves forward alone. With 40 held, a late 35 or a repeated 40 is
    // dropped and 41 is taken, stored and shown.
    if (r <= peerReadSeqId_) {
        return;
    }
    peerReadSeqId_ = r;
    QString conv = conversationIdText();
    if (conv.isEmpty()) {
        conv = stateText(e.value(QStringLiteral("conversationId")));
    }
    // Spawned rather than awaited, so the rebuild below shows the new read marks without waiting
    // for the store.
    spawn(conversations_->updatePeerReadSeqId(conv, r), QStringLiteral("store peer read point"));
    rebuild();
}

QString ChatMessageController::announcementText() const { return shownAnnouncementText(announcement_); }

void ChatMessageController::loadGroupSettings() {
    if (!conversationId_) {
        return;
    }
    // What the stored conversation knows shows at once; the members answer
    // and the settings events correct it when the server has more recent
    // values.
    const QVariantMap& c = request_.conversation;
    // The stored conversation may carry the setting as a bool under the camelCase key or as 0 or 1
    // under the snake_case one; either is enough to switch it on. blockLinks below follows the
    // same rule.
    muteAll_ =
        stateIsTrue(c.value(QStringLiteral("muteAll"))) || parseIntOrZero(c.value(QStringLiteral("mute_all"))) == 1;
    blockLinks_ = stateIsTrue(c.value(QStringLiteral("blockLinks"))) ||
                  parseIntOrZero(c.value(QStringLiteral("block_links"))) == 1;
    QVariant mode = c.value(QStringLiteral("addFriendMode"));
    if (mode.isNull()) mode = c.value(QStringLiteral("add_friend_mode"));
    // A mode missing under both spellings means 1, while a stored 0 stays 0. That is why null is
    // tested before parsing.
    addFriendMode_ = mode.isNull() ? 1 : static_cast<int>(parseIntOrZero(mode));
    announcement_ = stateText(c.value(QStringLiteral("announcement")));
    // The banner needs text to show and an announcement not yet marked as read. The test uses
    // announcementText, so a list whose newest entry has no content shows no banner.
    showAnnouncement_ = !announcementText().isEmpty() && !stateIsTrue(c.value(QStringLiteral("announcementRead")));
    const QVariant muted = c.value(QStringLiteral("mutedMembers"));
    const auto me = myUserId();
    // Without a known own id the user counts as not muted until an event says otherwise.
    selfMuted_ = me && !me->isEmpty() && muted.typeId() == QMetaType::QVariantList && muted.toList().contains(*me);
    // Subscribed before requestMembers below, so that the answer finds its handler in place.
    groups_->onGroupEvent(streams_, [this](QVariantMap e) { onGroupEvent(e); });
    groups_->onGroupRead(streams_, [this](QVariantMap e) { onGroupRead(e); });
    groups_->onGroupSettings(streams_, [this](QVariantMap e) { onGroupSettings(e); });
    spawn(loadGroupState(*conversationId_), QStringLiteral("group state"));
    groups_->requestMembers(*conversationId_);
}

// Fills in members and read marks from the local store while the server's answer is on its way.
// The two may finish in either order, so this must not assume that members_ is still empty.
QCoro::Task<void> ChatMessageController::loadGroupState(QString conversationId) {
    // A copy of the shared flag lives in the frame and can be read after the controller is gone.
    // After each co_await it is tested before disposed_, which is a member and must not be touched
    // on a dead controller.
    auto alive = alive_;
    // Held by the frame: the controller may go while the store reads.
    const std::shared_ptr<GroupStore> store = groupStore_;
    const QVariantList rows = co_await store->loadLocalMembers(conversationId);
    if (!*alive || disposed_) {
        co_return;
    }
    for (const QVariant& v : rows) {
        const QVariantMap m = v.toMap();
        const QString uid = stateText(m.value(QStringLiteral("userId")));
        // A member already present came from a live event or the server's answer while the store
        // was read, so the stored row does not replace it.
        if (!uid.isEmpty() && !members_.contains(uid)) {
            members_.insert(uid, m);
        }
    }
    auto loading = loadGroupReadMap(conversationId);
    const QMap<QString, qint64> marks = co_await std::move(loading);
    if (!*alive || disposed_) {
        co_return;
    }
    setGroupReadMap(marks);
    updateMemberCount();
    // Names go into the list before the rebuild, so that the rebuilt rows already carry them.
    fillSenderNames();
    rebuild();
}

// Merges by user id: a mark in readMap replaces the one held for that user, and users it does not
// name keep theirs.
void ChatMessageController::setGroupReadMap(const QMap<QString, qint64>& readMap) {
    for (auto it = readMap.cbegin(); it != readMap.cend(); ++it) {
        groupReadMap_.insert(it.key(), it.value());
    }
}

// Applies a partial update: a setting whose key is absent keeps its value. What changes is also
// written back to request_.conversation in the spellings that loadGroupSettings and other readers
// of the map look up.
void ChatMessageController::onGroupSettings(const QVariantMap& m) {
    if (disposed_ || stateText(m.value(QStringLiteral("conversationId"))) != conversationIdText()) {
        return;
    }
    QVariantMap& c = request_.conversation;
    if (m.contains(QStringLiteral("muteAll"))) {
        muteAll_ = stateIsTrue(m.value(QStringLiteral("muteAll")));
        c.insert(QStringLiteral("muteAll"), muteAll_);
        c.insert(QStringLiteral("mute_all"), muteAll_ ? 1 : 0);
    }
    if (m.contains(QStringLiteral("blockLinks"))) {
        blockLinks_ = stateIsTrue(m.value(QStringLiteral("blockLinks")));
        c.insert(QStringLiteral("blockLinks"), blockLinks_);
        c.insert(QStringLiteral("block_links"), blockLinks_ ? 1 : 0);
    }
    if (m.contains(QStringLiteral("addFriendMode"))) {
        const QVariant v = m.value(QStringLiteral("addFriendMode"));
        // An explicit null falls back to mode 1, the same default as in loadGroupSettings.
        addFriendMode_ = v.isNull() || !v.isValid() ? 1 : static_cast<int>(parseIntOrZero(v));
        c.insert(QStringLiteral("addFriendMode"), addFriendMode_);
        c.insert(QStringLiteral("add_friend_mode"), addFriendMode_);
    }
    // A real list is required here, so a null does not unmute the user. An empty list does,
    // because then no entry matches the own id.
    if (m.value(QStringLiteral("mutedMembers")).typeId() == QMetaType::QVariantList) {
        const QVariantList muted = m.value(QStringLiteral("mutedMembers")).toList();
        selfMuted_ = myUserId_ && std::any_of(muted.cbegin(), muted.cend(),
                                              [this](const QVariant& v) { return stateText(v) == *myUserId_; });
        c.insert(QStringLiteral("mutedMembers"), muted);
    }
    if (m.contains(QStringLiteral("joinMode"))) {
        c.insert(QStringLiteral("joinMode"), m.value(QStringLiteral("joinMode")));
        c.insert(QStringLiteral("join_mode"), m.value(QStringLiteral("joinMode")));
    }
    if (m.contains(QStringLiteral("historyVisible"))) {
        const bool visible = stateIsTrue(m.value(QStringLiteral("historyVisible")));
        // The camelCase key keeps the value as it came, the snake_case key gets it as 0 or 1.
        c.insert(QStringLiteral("historyVisible"), m.value(QStringLiteral("historyVisible")));
        c.insert(QStringLiteral("history_visible"), visible ? 1 : 0);
    }
    rebuild();
}

void ChatMessageController::onGroupRead(const QVariantMap& m) {
    if (disposed_ || stateText(m.value(QStringLiteral("conversationId"))) != conversationIdText()) {
        return;
    }
    if (m.value(QStringLiteral("readMap")).typeId() != QMetaType::QVariantMap) {
        return;
    }
    const QVariantMap marks = m.value(QStringLiteral("readMap")).toMap();
    // Merged like setGroupReadMap: members the event does not name keep their marks.
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        groupReadMap_.insert(it.key(), parseIntOrZero(it.value()));
    }
    rebuild();
}

// Two shapes arrive on this stream. The member list answer carries its conversation id at the top
// level and is dealt with first; the other types carry it inside "data", so the check of cid must
// come after that branch.
void ChatMessageController::onGroupEvent(const QVariantMap& e) {
    if (disposed_) {
        return;
    }
    const QString type = stateText(e.value(QStringLiteral("type")));
    const QVariant dataValue = e.value(QStringLiteral("data"));
    const QVariantMap data = dataValue.toMap();
    const QString cid = dataValue.typeId() == QMetaType::QVariantMap
                            ? stateText(data.value(QStringLiteral("conversationId")))
                            : QString();
    const QString own = conversationIdText();
    if (type == QLatin1String("group_members_response")) {
        const QString c = stateText(e.value(QStringLiteral("conversationId")));
        // An answer without an id is accepted as meant for this chat. The events below are
        // stricter and are dropped when they name no conversation.
        if (c.isEmpty() || c == own) {
            applyMemberList(e);
        }
        return;
    }
    if (cid.isEmpty() || cid != own) {
        return;
    }
    if (type == QLatin1String("group_member_joined")) {
        for (const QVariant& v : data.value(QStringLiteral("newMembers")).toList()) {
            const QVariantMap member = v.toMap();
            const QString uid = stateText(member.value(QStringLiteral("userId")));
            if (!uid.isEmpty()) {
                // A row for someone already known is replaced by the one in the event.
                members_.insert(uid, member);
            }
        }
        updateMemberCount();
        fillSenderNames();
        notify();
    } else if (type == QLatin1String("group_member_left")) {
        const QString uid = stateText(data.value(QStringLiteral("userId")));
        // Without a user id there is nobody to remove, and the count and page are left alone.
        if (!uid.isEmpty()) {
            members_.remove(uid);
            updateMemberCount();
            notify();
        }
    } else if (type == QLatin1String("group_announcement_updated")) {
        announcement_ = stateText(data.value(QStringLiteral("announcement")));
        // A new announcement shows its banner again without looking at "announcementRead", which
        // belonged to the earlier one. An emptied announcement hides it.
        showAnnouncement_ = !announcementText().isEmpty();
        notify();
    } else if (type == QLatin1String("group_info_updated")) {
        applyGroupInfoUpdate(data);
    }
}

// The settings are read before the list is checked, so an answer without a member list can still
// correct mute and link blocking.
void ChatMessageController::applyMemberList(const QVariantMap& e) {
    if (e.contains(QStringLiteral("muteAll"))) {
        muteAll_ = stateIsTrue(e.value(QStringLiteral("muteAll")));
    }
    if (e.contains(QStringLiteral("blockLinks"))) {
        blockLinks_ = stateIsTrue(e.value(QStringLiteral("blockLinks")));
    }
    if (e.value(QStringLiteral("mutedMembers")).typeId() == QMetaType::QVariantList) {
        const QVariantList muted = e.value(QStringLiteral("mutedMembers")).toList();
        selfMuted_ = myUserId_ && std::any_of(muted.cbegin(), muted.cend(),
                                              [this](const QVariant& v) { return stateText(v) == *myUserId_; });
    }
    const QVariant dataValue = e.value(QStringLiteral("data"));
    if (dataValue.typeId() != QMetaType::QVariantList) {
        return;
    }
    const QVariantList list = dataValue.toList();
    if (conversationId_) {
        // Saved for loadGroupState, which shows these rows the next time the chat opens, before
        // the server has answered.
        spawn(groupStore_->saveLocalMembers(*conversationId_, list), QStringLiteral("save members"));
    }
    for (const QVariant& v : list) {
        const QVariantMap member = v.toMap();
        const QString uid = stateText(member.value(QStringLiteral("userId")));
        members_.insert(uid, member);
        if (myUserId_ && uid == *myUserId_) {
            // Role 2 sets both flags, role 1 sets just isAdminOrOwner_, and 0 or a missing role
            // clears both.
            const qint64 role = parseIntOrZero(member.value(QStringLiteral("role")));
            isAdminOrOwner_ = role > 0;
            isOwner_ = role == 2;
            // The own row comes after the "mutedMembers" test above and has the last word on
            // selfMuted_.
            selfMuted_ = stateIsTrue(member.value(QStringLiteral("isMuted")));
        }
    }
    updateMemberCount();
    fillSenderNames();
    rebuild();
}

void ChatMessageController::applyGroupInfoUpdate(const QVariantMap& data) {
    // The event names the group's fields "name" and "avatarUrl"; the open
    // map reads "groupName" and "groupAvatar" first. A null name is no
    // rename.
    QVariantMap fields;
    const QVariant name = data.value(QStringLiteral("name"));
    // The type test drops a null name but lets an empty string through.
    if (name.typeId() == QMetaType::QString) {
        fields.insert(QStringLiteral("groupName"), name);
        fields.insert(QStringLiteral("group_name"), name);
    }
    // Presence is enough here, unlike for the name: a null avatar is passed on and replaces the
    // old one.
    if (data.contains(QStringLiteral("avatarUrl"))) {
        fields.insert(QStringLiteral("groupAvatar"), data.value(QStringLiteral("avatarUrl")));
        fields.insert(QStringLiteral("group_avatar"), data.value(QStringLiteral("avatarUrl")));
    }
    if (!fields.isEmpty()) {
        mergeConversation(fields);
    }
}

// Fields that carry no id are taken to be for this chat, which is how applyGroupInfoUpdate calls
// it after its event has been matched. Fields with a foreign id are dropped whole.
void ChatMessageController::mergeConversation(const QVariantMap& fields) {
    if (disposed_) {
        return;
    }
    const QString id = stateText(fields.value(QStringLiteral("conversationId"), fields.value(QStringLiteral("id"))));
    if (!id.isEmpty() && id != conversationIdText()) {
        return;
    }
    QVariantMap& c = request_.conversation;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        // The ids are left out so that a merge cannot change which conversation the map stands
        // for.
        if (it.key() != u"id" && it.key() != u"conversationId") {
            c.insert(it.key(), it.value());
        }
    }
    notify();
}

void ChatMessageController::adoptStoredConversation(const QVariantMap& row) {
    if (disposed_) {
        return;
    }
    // The list keeps of a conversation only what its tile shows; the other
    // keys (group settings, roles, nickname, ...) are those of its whole
    // stored item. What the opener handed stays.
    const QVariantMap added = missingItemKeys(request_.conversation, row);
    if (added.isEmpty()) {
        return;
    }
    request_.conversation.insert(added);
    // The signal hands on just the keys that were added, not the whole conversation.
    Q_EMIT storedConversationAdopted(added);
}

void ChatMessageController::updateMemberCount() {
    // An empty map means that no members are known yet, not a group of nobody. The count from the
    // stored conversation stays rather than dropping to 0.
    if (members_.isEmpty()) {
        return;
    }
    request_.conversation.insert(QStringLiteral("memberCount"), members_.size());
    request_.conversation.insert(QStringLiteral("member_count"), members_.size());
}

void ChatMessageController::fillSenderNames() {
    // The revision moves just when fillSenders reports a change, so a repeated member list with
    // the same names costs no extra revision.
    if (list_.fillSenders(members_)) {
        bumpRevision();
    }
}

void ChatMessageController::onTyping(const QVariantMap& m) {
    if (disposed_ || stateText(m.value(QStringLiteral("conversationId"))) != conversationIdText()) {
        return;
    }
    // The own typing, echoed back, must not show as the peer's.
    if (myUserId_ && stateText(m.value(QStringLiteral("userId"))) == *myUserId_) {
        return;
    }
    const bool was = peerTyping_;
    peerTyping_ = true;
    // No event says that typing has stopped, so the flag falls back by itself after
    // kTypingResetMs.
    typingReset_ = Clock::instance().singleShot(kTypingResetMs, [this] {
        peerTyping_ = false;
        Q_EMIT peerTypingChanged();
    });
    // Signalled on the change from idle to typing; further events while the flag is set just renew
    // the reset.
    if (!was) {
        Q_EMIT peerTypingChanged();
    }
}

void ChatMessageController::onPresence(const QVariantMap& m) {
    if (disposed_) {
        return;
    }
    QString peer;
    // The peer's id may stand under one of three keys; the first that is not empty wins.
    for (const char* key : {"peerId", "peerUserId", "peer_user_id"}) {
        peer = stateText(request_.conversation.value(QLatin1String(key)));
        if (!peer.isEmpty()) {
            break;
        }
    }
    // A conversation that names no peer ignores presence altogether.
    if (peer.isEmpty() || stateText(m.value(QStringLiteral("userId"))) != peer) {
        return;
    }
    // A missing or non-bool "online" counts as offline.
    const bool online = stateIsTrue(m.value(QStringLiteral("online")));
    if (online != peerOnline_) {
        peerOnline_ = online;
        Q_EMIT peerOnlineChanged();
    }
}

// Runs two things off the input: the mention picker and the typing signal to the peer. For "hi
// @Bo" with the cursor at 6 the last @ is at 3, so the picker opens with the query "bo" and
// mentionAt_ 3.
void ChatMessageController::onInputChanged(const QString& text, int cursor) {
    if (disposed_) {
        return;
    }
    const bool wasActive = mentionActive_;
    const QString wasQuery = mentionQuery_;
    const int wasAt = mentionAt_;
    bool active = false;
    // At cursor 0 there is no text before it to search, and a cursor past the end does not fit
    // this text; both close the picker.
    if (isGroup() && cursor >= 1 && cursor <= text.size()) {
        const QString before = text.left(cursor);
        const qsizetype at = before.lastIndexOf(QLatin1Char('@'));
        if (at >= 0) {
            const QString query = before.mid(at + 1);
            // A space or line break after the @ ends the mention: "@Bo hello" with the cursor at
            // its end closes the picker, while moving back to just after "@Bo" opens it again.
            if (!query.contains(QLatin1Char(' ')) && !query.contains(QLatin1Char('\n'))) {
                active = true;
                mentionQuery_ = query.toLower();
                mentionAt_ = static_cast<int>(at);
            }
        }
    }
    // When the picker closes, mentionQuery_ and mentionAt_ keep their last values, so they mean
    // something just while mentionActive_ is true.
    mentionActive_ = active;
    const qint64 now = Clock::instance().nowMs();
    // The first non-blank input signals at once, later ones after the spacing has passed. The
    // comparison is in whole seconds: were the spacing 3000 ms, 2999 ms would count as 2 and wait,
    // and 3000 ms would pass.
    if (conversationId_ && !text.trimmed().isEmpty() &&
        (!lastTypingSentAt_ || (now - *lastTypingSentAt_) / 1000 >= kTypingSignalSpacingMs / 1000)) {
        lastTypingSentAt_ = now;
        transport_->sendTypingStatus(*conversationId_);
    }
    // Compared with the state on entry, so typing outside a mention emits nothing.
    if (mentionActive_ != wasActive || mentionQuery_ != wasQuery || mentionAt_ != wasAt) {
        Q_EMIT mentionStateChanged();
    }
}

}  // namespace qv
