/*
 * Builds chat records from server payloads and keeps lists of them newest first.
 * chatMessageFromEvent makes one record, filling missing names and pictures from the group members
 * or the conversation. mergeMessages folds records into a list by clientMessageId and id, then
 * sorts it. The sort and compareMessagesNewestFirst both take their main key from chatItemOrder,
 * so a change to that rule reaches both. No state is kept here: the caller supplies the list and
 * the fallback maximum for failed entries that carry no mark.
 */
#include "im/chat/chat_message.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/base/clock.h"
#include "im/sync/chat_page_sync.h"

namespace qv {

namespace {

QString chatItemText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

// Accepts a real boolean alone: a payload that sends 1 or "true" reads as false.
bool chatItemIsTrue(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

// A sendFailed flag counts only while the entry is unconfirmed; with a real seqId the entry sorts
// by that number whatever the flag says.
bool chatItemFailed(const ChatMessage& m) { return m.seqId >= PENDING_SEQ_ID && m.sendFailed; }

// A failed entry gets the maximum noted for it plus one. With failedAtMaxSeqId 120 the key is 121,
// so it stands above message 120 and below 122, while a confirmed 121 shares the key and createdAt
// decides. Without a mark, or with 0, fallbackMax takes its place: 200 gives 201.
qint64 chatItemOrder(const ChatMessage& m, qint64 fallbackMax) {
    if (!chatItemFailed(m)) {
        return m.seqId;
    }
    const qint64 at = m.failedAtMaxSeqId.value_or(0);
    return (at >= 1 ? at : fallbackMax) + 1;
}

// Stable for equal keys: an unconfirmed copy keeps its place beside the
// message it stands for.
void chatItemSort(ChatMessages& messages, qint64 fallbackMax) {
    struct Keyed {
        qint64 order;
        qint64 created;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<size_t>(messages.size()));
    bool sorted = true;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage& m = messages.at(i);
        keyed.push_back({chatItemOrder(m, fallbackMax), m.createdAt.value_or(0), i});
        if (i > 0) {
            const Keyed& p = keyed[static_cast<size_t>(i - 1)];
            const Keyed& c = keyed.back();
            // One smaller key ahead of a larger one is enough to need the sort. Equal neighbours
            // pass, so a list already in order returns below without a record being moved.
            if (p.order < c.order || (p.order == c.order && p.created < c.created)) {
                sorted = false;
            }
        }
    }
    if (sorted) {
        return;
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& x, const Keyed& y) {
        if (x.order != y.order) {
            return x.order > y.order;
        }
        return x.created > y.created;
    });
    ChatMessages out;
    out.reserve(messages.size());
    for (const Keyed& k : keyed) {
        out.append(std::move(messages[k.index]));
    }
    messages = std::move(out);
}

}  // namespace

qint64 maxConfirmedSeqId(const ChatMessages& messages) {
    qint64 best = 0;
    for (const ChatMessage& m : messages) {
        // Pending entries share PENDING_SEQ_ID, which ranks above real numbers and would otherwise
        // be taken for the maximum.
        if (m.seqId != PENDING_SEQ_ID && m.seqId > best) {
            best = m.seqId;
        }
    }
    return best;
}

int compareMessagesNewestFirst(const ChatMessage& a, const ChatMessage& b, qint64 fallbackMax) {
    const qint64 oa = chatItemOrder(a, fallbackMax);
    const qint64 ob = chatItemOrder(b, fallbackMax);
    if (oa != ob) {
        return ob < oa ? -1 : 1;
    }
    const qint64 ca = a.createdAt.value_or(0);
    const qint64 cb = b.createdAt.value_or(0);
    if (ca != cb) {
        return cb < ca ? -1 : 1;
    }
    return 0;
}

void sortMessages(ChatMessages& messages, qint64 fallbackMax) { chatItemSort(messages, fallbackMax); }

qint64 mergeMessages(ChatMessages& messages, const ChatMessages& incoming, qint64 fallbackMax) {
    QSet<QString> knownIds;
    QSet<qint64> knownSeqs;
    knownIds.reserve(messages.size() + incoming.size());
    for (const ChatMessage& e : messages) {
        knownIds.insert(e.id);
        if (e.seqId != PENDING_SEQ_ID) {
            knownSeqs.insert(e.seqId);
        }
    }
    for (const ChatMessage& m : incoming) {
        const qint64 s = m.seqId;
        const bool pending = s == PENDING_SEQ_ID;
        if (!m.clientMessageId.isEmpty()) {
            // A scan, not an index: two text comparisons an entry cost less
            // than hashing every id of the list for a page of own messages.
            const QString& c = m.clientMessageId;
            const auto found = std::find_if(messages.begin(), messages.end(),
                                            [&c](const ChatMessage& e) { return e.id == c || e.clientMessageId == c; });
            if (found != messages.end()) {
                // The item is finished after this block, whether or not it replaced the entry. A
                // replaced entry's former id stays in knownIds, so a later item under that id is
                // dropped unless its clientMessageId finds an entry.
                if (!(pending && !found->isPending())) {
                    *found = m;
                    knownIds.insert(m.id);
                    if (!pending) {
                        knownSeqs.insert(s);
                    }
                }
                continue;
            }
        }
        if (knownIds.contains(m.id)) {
            continue;
        }
        // A confirmed item is refused only when its seqId was recorded but no entry bears it any
        // longer, which happens when a replacement earlier in this call took that entry out.
        const bool append =
            pending || !knownSeqs.contains(s) ||
            std::any_of(messages.cbegin(), messages.cend(), [s](const ChatMessage& e) { return e.seqId == s; });
        if (append) {
            messages.append(m);
            knownIds.insert(m.id);
            if (!pending) {
                knownSeqs.insert(s);
            }
        }
    }
    // Taken after the loop so that failed entries without a mark are placed against the merged
    // list. If 40 was the highest and 41 came in, they sort with key 42 and the answer is 41; with
    // no confirmed entry the sort uses fallbackMax, yet the answer is 0.
    const qint64 max = maxConfirmedSeqId(messages);
    chatItemSort(messages, max >= 1 ? max : fallbackMax);
    return max;
}

QString formatMessageTime(const QVariant& createdAtMs) {
    if (createdAtMs.isNull() || !createdAtMs.isValid()) {
        return ChatPageSync::timeLabel(std::nullopt, Clock::instance().nowMs());
    }
    return ChatPageSync::timeLabel(parseIntOrZero(createdAtMs), Clock::instance().nowMs());
}

std::optional<QString> memberDisplayName(const std::optional<QVariantMap>& member) {
    if (!member) {
        return std::nullopt;
    }
    // The first non-empty string in this order wins: an empty myNickname with displayName "Ann"
    // gives "Ann". Values of another type are passed over, not converted.
    for (const char* key : {"myNickname", "displayName", "display_name"}) {
        const QVariant v = member->value(QLatin1String(key));
        if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) {
            return v.toString();
        }
    }
    return std::nullopt;
}

QString memberDisplayNameOrEmpty(const std::optional<QVariantMap>& member) {
    return memberDisplayName(member).value_or(QString());
}

QString friendlySendFailureText(const QString& reason) {
    for (const char* marker : {"对方已将你删除", "不是好友", "not friend", "deleted you"}) {
        // The match is case-sensitive and may lie anywhere in the reason; a reason without a
        // marker is handed back unchanged.
        if (reason.contains(QString::fromUtf8(marker))) {
            return QStringLiteral("对方不是你的好友，请先添加对方为好友后再尝试");
        }
    }
    return reason;
}

ChatMessage chatMessageFromEvent(const QVariantMap& p, const ChatMessageContext& context) {
    const QString senderId = chatItemText(p.value(QStringLiteral("senderId")));
    std::optional<QVariantMap> member;
    if (const auto it = context.members.constFind(senderId); it != context.members.constEnd()) {
        member = *it;
    }
    const QVariant created = p.value(QStringLiteral("createdAt"));
    const bool hasCreated = created.isValid() && !created.isNull();
    const QVariant mentions = p.value(QStringLiteral("mentions"));
    ChatMessage m;
    m.id = chatItemText(p.value(QStringLiteral("id")));
    m.text = chatItemText(p.value(QStringLiteral("content")));
    m.contentType = messageContentTypeOf(p.value(QStringLiteral("contentType")));
    m.senderId = senderId;
    // Two empty ids would compare equal, so without the first test a payload with no sender would
    // count as the user's own while the user id is unknown.
    m.isMe = !senderId.isEmpty() && senderId == context.myUserId;
    m.seqId = parseIntOrZero(p.value(QStringLiteral("seqId")));
    m.isRecalled = chatItemIsTrue(p.value(QStringLiteral("isRecalled")));
    m.time = formatMessageTime(created);
    if (hasCreated) {
        m.createdAt = parseIntOrZero(created);
    }
    if (mentions.typeId() == QMetaType::QVariantList) {
        m.mentions = mentions.toList();
    }
    m.clientMessageId = chatItemText(p.value(QStringLiteral("clientMessageId")));
    m.senderRole = static_cast<int>(parseIntOrZero(p.value(QStringLiteral("senderRole"))));
    const QVariant name = p.value(QStringLiteral("senderName"));
    if (name.typeId() == QMetaType::QString && !name.toString().isEmpty()) {
        m.senderName = name;
    } else {
        const auto n = memberDisplayName(member);
        m.senderName = n ? QVariant(*n) : nullVariant();
    }
    QVariant avatar = p.value(QStringLiteral("senderAvatar"));
    // Only a missing or null picture is looked up in the member; an empty string counts as given
    // and stays.
    if ((avatar.isNull() || !avatar.isValid()) && member) {
        avatar = member->value(QStringLiteral("avatarUrl"));
        if (avatar.isNull() || !avatar.isValid()) {
            avatar = member->value(QStringLiteral("avatar_url"));
        }
    }
    m.senderAvatar = avatar.isValid() ? avatar : nullVariant();

    const QVariant reply = p.value(QStringLiteral("replyTo"));
    if (reply.typeId() == QMetaType::QVariantMap) {
        QVariantMap quoted = reply.toMap();
        const QString quotedSender = chatItemText(quoted.value(QStringLiteral("senderId")));
        const QString quotedName = chatItemText(quoted.value(QStringLiteral("senderName")));
        // A name equal to the sender's id tells the reader nothing more than the id, so it is
        // repaired like a missing one.
        if (quotedName.isEmpty() || quotedName == quotedSender) {
            std::optional<QVariantMap> quotedMember;
            if (const auto it = context.members.constFind(quotedSender); it != context.members.constEnd()) {
                quotedMember = *it;
            }
            std::optional<QString> repaired = memberDisplayName(quotedMember);
            // The conversation's fields name the other side, so a quote of the user's own message
            // must not borrow them.
            if (!repaired && quotedSender != context.myUserId) {
                for (const char* key : {"peer_remark", "peerRemark", "name"}) {
                    const QVariant v = context.conversation.value(QLatin1String(key));
                    if (v.isValid() && !v.isNull()) {
                        repaired = v.toString();
                        break;
                    }
                }
            }
            if (repaired) {
                quoted.insert(QStringLiteral("senderName"), *repaired);
            }
        }
        m.replyTo = quoted;
    }
    return m;
}

}  // namespace qv
