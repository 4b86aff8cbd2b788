/*
 * Holds a chat's records in display order and answers each change as a return value, so the caller
 * can act on ids and flags. The inherited entries_ and newestSeqId_ belong together: the newest
 * seq is an input of the sort, so a merge, take-back or removal brings both up to date. takeBack
 * leaves client ids in removedClientIds_, and merge consults that table before it lets records in.
 * Recalls, failure marks and sender fills change entries where they stand, without sorting.
 */
#include "im/chat/chat_message_list.h"

#include <QSet>
#include <algorithm>

#include "core/base/debug_console.h"

namespace qv {

namespace {

// A null or invalid value counts as empty text, so the sender fill can test both sides with
// isEmpty alone.
QString listText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

}  // namespace

ChatMessageList::ChatMessageList(ChatMessages entries) : ChatPageRecords(std::move(entries)) {}

QString ChatMessageList::idOfSeq(qint64 seqId) const {
    for (const ChatMessage& m : entries_) {
        if (m.seqId == seqId) {
            return m.id;
        }
    }
    return {};
}

// Takes its own copy of the page, since records are dropped from it and filled in before the rest
// reaches entries_.
QStringList ChatMessageList::merge(ChatMessages incoming, const QHash<QString, QVariantMap>& members) {
    QStringList deleteForBoth;
    if (!removedClientIds_.isEmpty()) {
        // What the user took back stays out, also when the server's copy
        // of a message that had left comes in; that copy is deleted for
        // both sides, so the peer keeps nothing the user removed.
        incoming.removeIf([this, &deleteForBoth](const ChatMessage& m) {
            const auto it = removedClientIds_.find(m.clientMessageId);
            if (it == removedClientIds_.end()) {
                return false;
            }
            const QString& serverId = m.id;
            // The flag makes the delete a one-time answer. With "c1" taken back, a confirmed copy
            // with id "s9" is answered and the flag turns false; when "s9" comes again it is still
            // dropped, but not answered. A record whose id is still the client id names no server
            // copy to delete.
            if (*it && !m.isPending() && !serverId.isEmpty() && serverId != it.key()) {
                deleteForBoth.append(serverId);
                *it = false;
            }
            return true;
        });
    }
    if (!members.isEmpty()) {
        // Entries made before the member list came (a page read from the
        // store while it was on its way) learn their sender's name and
        // avatar here: the list's own fill ran before they were in it.
        for (ChatMessage& entry : incoming) {
            fillSenderFromMembers(entry, members);
        }
    }
    newestSeqId_ = mergeMessages(entries_, incoming, newestSeqId_);
    return deleteForBoth;
}

bool ChatMessageList::fillSenders(const QHash<QString, QVariantMap>& members) {
    bool changed = false;
    for (ChatMessage& entry : entries_) {
        if (fillSenderFromMembers(entry, members)) {
            changed = true;
        }
    }
    return changed;
}

void ChatMessageList::resort() {
    newestSeqId_ = maxConfirmedSeqId(entries_);
    sortMessages(entries_, newestSeqId_);
}

// With resortAfter the changed entry may end up elsewhere, so the index must not be used for it
// afterwards.
bool ChatMessageList::updateAt(int at, const std::function<void(ChatMessage&)>& change, bool resortAfter) {
    if (at < 0 || at >= entries_.size()) {
        return false;
    }
    change(entries_[at]);
    if (resortAfter) {
        resort();
    }
    return true;
}

// Changes only the entry it is handed, and leaves any sorting to the caller.
void ChatMessageList::markFailed(ChatMessage& entry) const {
    entry.sendFailed = true;
    entry.failedAtMaxSeqId = newestSeqId_;
    entry.time.clear();
}

int ChatMessageList::firstPendingIndex(bool notFailedOnly) const {
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        const ChatMessage& m = entries_.at(i);
        if (m.isPending() && (!notFailedOnly || !m.sendFailed)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Works in two passes, because a confirmed copy may stand before or after its pending twin. Taking
// entries out keeps the others in order, so nothing is sorted here.
QStringList ChatMessageList::removeGhosts(bool log) {
    QSet<QString> confirmed;
    for (const ChatMessage& m : entries_) {
        if (!m.clientMessageId.isEmpty() && !m.isPending()) {
            confirmed.insert(m.clientMessageId);
        }
    }
    QStringList removed;
    // Runs from the end, so a removal does not shift the entries still to be visited.
    for (qsizetype i = entries_.size() - 1; i >= 0; --i) {
        const ChatMessage& m = entries_.at(i);
        // A copy, not a reference: it is still needed after removeAt has taken the entry away.
        const QString cid = m.clientMessageId;
        if (cid.isEmpty() || !m.isPending() || !confirmed.contains(cid)) {
            continue;
        }
        if (log) {
            debugConsolePrint(QStringLiteral("[GHOST] cleanup GHOST removed id=") + m.id +
                              QStringLiteral(", clientMsgId=") + cid);
        }
        entries_.removeAt(i);
        removed.append(cid);
    }
    if (log && !removed.isEmpty()) {
        const auto pending =
            std::count_if(entries_.cbegin(), entries_.cend(), [](const ChatMessage& m) { return m.isPending(); });
        debugConsolePrint(QStringLiteral("[GHOST] cleanup removed ") + QString::number(removed.size()) +
                          QStringLiteral(" ghost(s), remaining pending=") + QString::number(pending));
    }
    return removed;
}

// Every match leaves the list, but only pending or failed ones with a client id are answered and
// remembered. A confirmed message that had not failed just disappears from the list.
QStringList ChatMessageList::takeBack(const QString& id) {
    QStringList takenBack;
    entries_.removeIf([&id, &takenBack](const ChatMessage& m) {
        const bool match = m.id == id || m.clientMessageId == id;
        const QString& cid = m.clientMessageId;
        const bool unconfirmed = m.isPending() || m.sendFailed;
        if (match && unconfirmed && !cid.isEmpty()) {
            takenBack.append(cid);
        }
        return match;
    });
    // Whether it had been written says little: a replay may have put it on
    // the wire since, so any server copy that comes is deleted.
    for (const QString& cid : takenBack) {
        removedClientIds_.insert(cid, true);
    }
    resort();
    return takenBack;
}

// The silent mark is only ever set here, so a later recall that is not silent leaves it standing.
bool ChatMessageList::recall(const QString& messageId, bool silent) {
    if (messageId.isEmpty()) {
        return false;
    }
    for (ChatMessage& entry : entries_) {
        if (entry.id == messageId) {
            entry.isRecalled = true;
            if (silent) {
                entry.isSilentRecall = true;
            }
            return true;
        }
    }
    return false;
}

// Matches the id alone and, unlike takeBack, remembers nothing: a later merge is not kept from
// bringing the message back.
void ChatMessageList::remove(const QString& messageId) {
    entries_.removeIf([&messageId](const ChatMessage& m) { return m.id == messageId; });
    resort();
}

bool fillSenderFromMembers(ChatMessage& entry, const QHash<QString, QVariantMap>& members) {
    const QString& senderId = entry.senderId;
    if (senderId.isEmpty()) {
        return false;
    }
    const auto it = members.constFind(senderId);
    if (it == members.constEnd()) {
        return false;
    }
    const QString a = listText(entry.senderAvatar);
    const QString n = listText(entry.senderName);
    QString ma = listText(it->value(QStringLiteral("avatarUrl")));
    if (ma.isEmpty()) {
        ma = listText(it->value(QStringLiteral("avatar_url")));
    }
    const QString mn = memberDisplayNameOrEmpty(*it);
    // Goes on only if the members can close at least one gap. With the name "Ann", no avatar, and
    // a member "Annie" who has one, the avatar half of the test fails, so the avatar is filled and
    // "Ann" stays.
    if ((!a.isEmpty() || ma.isEmpty()) && (!n.isEmpty() || mn.isEmpty())) {
        return false;
    }
    entry.senderAvatar = a.isEmpty() ? ma : a;
    entry.senderName = n.isEmpty() ? mn : n;
    return true;
}

}  // namespace qv
