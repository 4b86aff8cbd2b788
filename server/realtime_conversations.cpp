// Conversation state of the real-time server: each member's own settings
// (pin, mute, remark, deletion, cleared history), groups with names, the
// conversation commands, and the seeded conversations of the demo and
// benchmark accounts.

#include <QDateTime>

#include "account_store.h"
#include "friend_store.h"
#include "group_directory.h"
#include "realtime_server.h"
#include "realtime_session.h"
#include "server_values.h"

namespace qv::server {

// The id is taken from the record that create returns, and the later steps use that one. The group
// is saved first; groupChanged then copies its members into the conversation state.
QString RealtimeServer::createGroup(const QString& conversationId, const QString& name, const QList<qint64>& memberIds,
                                    int maxMembers) {
    const QString id = groups_->create(conversationId, name, memberIds, maxMembers).id;
    groups_->save(id);
    groupChanged(id);
    return id;
}

bool RealtimeServer::isGroup(const QString& conversationId) const { return groups_->contains(conversationId); }

// Brings members_ in line with the group's record and must run after each change to that record,
// because message delivery and the member checks read members_ and not the record. Without a
// record the list becomes empty. Marking the conversation as fixed keeps relayNewMessage from
// adding whoever happens to be connected.
void RealtimeServer::groupChanged(const QString& conversationId) {
    const GroupRecord* g = groups_->find(conversationId);
    members_[conversationId] = g ? g->members.keys() : QList<qint64>();
    fixedMembers_.insert(conversationId);
    if (g) {
        // The greater of the two times is kept, so a clock that was set back can't move the
        // conversation down the list.
        updatedAt_[conversationId] = std::max(updatedAt_.value(conversationId, 0), QDateTime::currentMSecsSinceEpoch());
    }
    saveConversation(conversationId);
}

// Builds the conversation's row as this one user sees it, or nothing while the user's deletion
// holds. Deleting at sequence 12 sets hiddenBeforeSeq to 12, so the row is left out while the
// newest message is 12 and returns with message 13. The deleted flag itself isn't reset for that;
// the comparison alone decides.
std::optional<QVariantMap> RealtimeServer::listedRow(qint64 userId, const QString& conversationId) const {
    const ConversationSettings s = settingsOf(userId, conversationId);
    const qint64 maxSeq = seqs_.value(conversationId);
    // A deleted conversation comes back with the next message.
    if (s.deleted && maxSeq <= s.hiddenBeforeSeq) {
        return std::nullopt;
    }
    QVariantMap row = conversationRow(userId, conversationId);
    row.insert("pinned", s.pinned);
    row.insert("muted", s.muted);
    // A remark that was never set is an invalid variant, and then the key is left out of the row.
    if (s.peerRemark.isValid()) row.insert("peerRemark", s.peerRemark);
    // Groups get type 1 and lose the peer field, since they have no single other side. In the
    // other branch a peer with the official username turns the row into type 2.
    if (const GroupRecord* g = groups_->find(conversationId)) {
        row.insert("type", 1);
        row.insert("groupName", g->name);
        row.remove("peerUserId");
        row.insert("memberCount", members_.value(conversationId).size());
        const QVariantList msgs = messages_.value(conversationId);
        if (!msgs.isEmpty()) {
            const qint64 sender = intOf(msgs.last().toMap().value("senderId"));
            if (const auto user = accounts_.userById(sender)) {
                row.insert("lastMessageSenderName", user->displayName);
            }
        }
    } else if (const auto peer = accounts_.userById(intOf(row.value("peerUserId")))) {
        row.insert("peerUserName", peer->displayName);
        row.insert("peerUserAvatar", peer->avatarUrl);
        if (peer->username == QLatin1String(AccountStore::kOfficialUsername)) {
            row.insert("type", 2);
        }
    }
    if (s.hiddenBeforeSeq > 0) {
        row.insert("clearedBeforeSeqId", s.hiddenBeforeSeq);
        // With nothing newer than the clearing point, the preview is blanked, or the row would
        // still show text the user has cleared.
        if (maxSeq <= s.hiddenBeforeSeq) {
            row.insert("lastMessageContent", QString());
        }
    }
    return row;
}

// Deletes for this user only: the messages stay stored, and the user's hiddenBeforeSeq moves up to
// the newest sequence number. Other members notice nothing. A caller who isn't a member changes
// nothing and gets deleted = false. isFriend only tells that the conversation isn't a group.
QVariantMap RealtimeServer::deleteConversationFor(qint64 userId, const QString& conversationId) {
    if (!members_.value(conversationId).contains(userId)) {
        return {{"isFriend", false}, {"hiddenBeforeSeqId", 0}, {"deleted", false}};
    }
    ConversationSettings& s = settings_[userId][conversationId];
    s.deleted = true;
    s.hiddenBeforeSeq = seqs_.value(conversationId);
    saveSettings(userId, conversationId);
    return {{"isFriend", !isGroup(conversationId)}, {"hiddenBeforeSeqId", s.hiddenBeforeSeq}, {"deleted", true}};
}

// Moves the same hiding point as deleteConversationFor but leaves the deleted flag as it was. A
// caller who isn't a member gets nullopt and no settings entry is made for him.
std::optional<QVariantMap> RealtimeServer::clearHistoryFor(qint64 userId, const QString& conversationId) {
    if (!members_.value(conversationId).contains(userId)) {
        return std::nullopt;
    }
    ConversationSettings& s = settings_[userId][conversationId];
    s.hiddenBeforeSeq = seqs_.value(conversationId);
    saveSettings(userId, conversationId);
    return QVariantMap{
        {"isFriend", !isGroup(conversationId)}, {"hiddenBeforeSeqId", s.hiddenBeforeSeq}, {"deleted", false}};
}

// Returns false only for a type it doesn't know, so that handleCommand can try the next handler. A
// refused command counts as handled and returns true, because its error has been written already.
bool RealtimeServer::handleConversationCommand(Session* session, const QVariantMap& command) {
    const QString type = command.value("type").toString();
    QString key;
    if (type == QLatin1String("set_conversation_pin")) {
        key = QStringLiteral("pinned");
    } else if (type == QLatin1String("set_conversation_mute")) {
        key = QStringLiteral("muted");
    } else if (type == QLatin1String("set_conversation_peer_remark")) {
        key = QStringLiteral("peerRemark");
    } else {
        return false;
    }
    const QString conv = command.value("conversationId").toString();
    const qint64 user = session->userId;
    // refusedSettings_ blocks pin and mute only; a remark passes even for a conversation listed
    // there.
    if (conv.isEmpty() || !members_.value(conv).contains(user) ||
        (key != QLatin1String("peerRemark") && refusedSettings_.contains(conv))) {
        write(session, {{"type", "error"},
                        {"message", "conversation setting refused"},
                        {"requestType", type},
                        {"conversationId", conv}});
        return true;
    }
    ConversationSettings& s = settings_[user][conv];
    QVariantMap update{{"id", conv}, {"conversationId", conv}};
    if (key == QLatin1String("pinned")) {
        s.pinned = command.value("pinned").toBool();
        update.insert("pinned", s.pinned);
    } else if (key == QLatin1String("muted")) {
        s.muted = command.value("muted").toBool();
        update.insert("muted", s.muted);
    } else {
        // The remark is kept just as it was sent. A command without "remark" stores an invalid
        // variant, which listedRow treats as no remark.
        s.peerRemark = command.value("remark");
        update.insert("peerRemark", s.peerRemark);
    }
    saveSettings(user, conv);
    // Every device of the user hears the new state.
    for (Session* other : recipients(user)) {
        write(other, {{"type", "conversation_updated"}, {"data", update}});
    }
    return true;
}

void RealtimeServer::seedDemoConversations(qint64 demo1, qint64 demo2, qint64 demo3) {
    // The conversation between the first two accounts stands for the whole seed: once it has a
    // sequence number, none of the demo data is written again.
    if (seqs_.contains(privateConversationId(demo1, demo2))) {
        return;  // seeded already, or a kept state the users have written in
    }
    inStateTransaction([&] { seedDemoHistory(demo1, demo2, demo3); });
}

void RealtimeServer::seedDemoHistory(qint64 demo1, qint64 demo2, qint64 demo3) {
    // The friendship's own one-to-one conversation, so that the list and
    // the friend check speak of the same one.
    const QString d12 = privateConversationId(demo1, demo2);
    const QString d13 = privateConversationId(demo1, demo3);
    const QString d23 = privateConversationId(demo2, demo3);
    setConversationMembers(d12, {demo1, demo2});
    setConversationMembers(d13, {demo1, demo3});
    setConversationMembers(d23, {demo2, demo3});
    // The group has to go through createGroup, since setConversationMembers refuses a conversation
    // that has a group record.
    createGroup(QStringLiteral("grp_demo"), QStringLiteral("演示群"), {demo1, demo2, demo3});
    // One minute apart, the last one a minute ago, so the lists have one order.
    const qint64 start = QDateTime::currentMSecsSinceEpoch() - 10 * 60'000;
    int step = 0;
    const auto say = [&](const QString& conv, qint64 sender, const QString& text) {
        // step is raised before use, so the nine messages lie at start + 1 to start + 9 minutes.
        // With start ten minutes back, the first is nine minutes old and the last one minute.
        const qint64 at = start + qint64(++step) * 60'000;
        storeNewMessage(conv, sender,
                        {{"content", text},
                         {"createdAt", at},
                         {"clientMessageId", QStringLiteral("seed-%1").arg(nextMessageId_ + 1)}});
        // Replaces the current time that createGroup left for the group, which would otherwise
        // place it by its creation and not by its last message.
        updatedAt_[conv] = at;
        saveConversation(conv);
    };
    say(d12, demo2, QStringLiteral("你好，我是演示用户二"));
    say(d12, demo1, QStringLiteral("你好！"));
    say(d12, demo2, QStringLiteral("周末一起吃饭吗？"));
    say(d23, demo3, QStringLiteral("文件收到了吗？"));
    say(d23, demo2, QStringLiteral("收到了，谢谢"));
    say(QStringLiteral("grp_demo"), demo1, QStringLiteral("欢迎来到演示群"));
    say(d13, demo3, QStringLiteral("明天的会议改到下午三点"));
    say(QStringLiteral("grp_demo"), demo3, QStringLiteral("大家好"));
    say(QStringLiteral("grp_demo"), demo2, QStringLiteral("今晚八点开会"));
    // Each sender has read up to his own message.
    raiseReadPoint(demo1, d12, 2);
    raiseReadPoint(demo1, QStringLiteral("grp_demo"), 1);
}

void RealtimeServer::seedOfficialChannels(qint64 officialId, const QList<qint64>& followerIds) {
    inStateTransaction([&] {
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 30 * 60'000;
        for (const qint64 follower : followerIds) {
            const QString channel = privateConversationId(officialId, follower);
            // Each channel is checked by itself, so a follower added later still gets his channel
            // while the existing ones keep their content.
            if (seqs_.contains(channel)) {
                continue;  // kept from an earlier start
            }
            setConversationMembers(channel, {officialId, follower});
            const QStringList posts{QStringLiteral("欢迎关注 Quorvane 官方频道"),
                                    QStringLiteral("在通讯录的「频道」里随时找到我们")};
            // Every channel starts from the same time, so its two posts are 29 and 28 minutes old.
            qint64 at = start;
            for (const QString& post : posts) {
                at += 60'000;
                storeNewMessage(channel, officialId,
                                {{"content", post},
                                 {"createdAt", at},
                                 {"clientMessageId", QStringLiteral("seed-%1").arg(nextMessageId_ + 1)}});
            }
            updatedAt_[channel] = at;
            saveConversation(channel);
        }
    });
}

void RealtimeServer::seedBulkConversations(qint64 userId, int count, int messagesEach) {
    // Peers need no accounts: the list shows their ids.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    inStateTransaction([&] {
        for (int i = 0; i < count; ++i) {
            const QString conv = QStringLiteral("bulk_%1_%2").arg(userId).arg(i);
            if (seqs_.contains(conv)) {
                continue;  // kept from an earlier start
            }
            const qint64 peer = 9'000'000 + i;
            members_[conv] = {userId, peer};
            fixedMembers_.insert(conv);
            for (int m = 0; m < messagesEach; ++m) {
                // Distinct times so the list has one order.
                const qint64 at = now - qint64(count - i) * 1000 + m;
                // The sides alternate and the peer begins: even m is the peer's, odd m the user's.
                storeNewMessage(conv, m % 2 ? userId : peer,
                                {{"content", QStringLiteral("message %1 of %2").arg(m).arg(i)},
                                 {"createdAt", at},
                                 {"clientMessageId", QStringLiteral("seed-%1").arg(nextMessageId_ + 1)}});
                updatedAt_[conv] = at;
            }
            saveConversation(conv);
        }
    });
}

}  // namespace qv::server
