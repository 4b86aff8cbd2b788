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

bool chatItemIsTrue(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

// The keys the list's order and merge read, made once.
struct ChatItemKeyNames {
    const QString id = QStringLiteral("id");
    const QString clientMessageId = QStringLiteral("clientMessageId");
    const QString seqId = QStringLiteral("seqId");
    const QString createdAt = QStringLiteral("createdAt");
    const QString sendFailed = QStringLiteral("sendFailed");
    const QString failedAtMaxSeqId = QStringLiteral("failedAtMaxSeqId");
};

const ChatItemKeyNames& chatItemKeyNames() {
    static const ChatItemKeyNames names;
    return names;
}

const QVariant& chatItemValue(const QVariantMap& m, const QString& key) {
    static const QVariant none;
    const auto it = m.constFind(key);
    return it == m.constEnd() ? none : *it;
}

// What the order and the merge read of one entry, read once per entry:
// a merge into a long list would otherwise look up the same keys of every
// entry in several passes.
struct ChatItemKeys {
    QString id;
    qint64 seq = 0;
    qint64 created = 0;
    qint64 failedAt = 0;
    bool failed = false;
};

ChatItemKeys chatItemKeysOf(const QVariantMap& m) {
    const ChatItemKeyNames& k = chatItemKeyNames();
    ChatItemKeys keys;
    keys.id = chatItemText(chatItemValue(m, k.id));
    keys.seq = parseIntOrZero(chatItemValue(m, k.seqId));
    keys.created = parseIntOrZero(chatItemValue(m, k.createdAt));
    if (keys.seq >= PENDING_SEQ_ID && chatItemIsTrue(chatItemValue(m, k.sendFailed))) {
        keys.failed = true;
        keys.failedAt = parseIntOrZero(chatItemValue(m, k.failedAtMaxSeqId));
    }
    return keys;
}

// The entry's map without a copy when it holds one (else its conversion).
template <typename F>
auto withChatItemMap(const QVariant& v, F f) {
    if (v.typeId() == QMetaType::QVariantMap) {
        return f(*static_cast<const QVariantMap*>(v.constData()));
    }
    return f(v.toMap());
}

ChatItemKeys chatItemKeysOf(const QVariant& v) {
    return withChatItemMap(v, [](const QVariantMap& m) { return chatItemKeysOf(m); });
}

qint64 chatItemOrder(const ChatItemKeys& k, qint64 fallbackMax) {
    return k.failed ? (k.failedAt >= 1 ? k.failedAt : fallbackMax) + 1 : k.seq;
}

// Sorts the list by the keys read before (keys[i] belongs to messages[i]).
void chatItemSortByKeys(QVariantList& messages, const std::vector<ChatItemKeys>& keys, qint64 fallbackMax) {
    struct Keyed {
        qint64 order;
        qint64 created;
        qsizetype index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(keys.size());
    bool sorted = true;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatItemKeys& k = keys[static_cast<size_t>(i)];
        keyed.push_back({chatItemOrder(k, fallbackMax), k.created, i});
        if (i > 0) {
            const Keyed& p = keyed[static_cast<size_t>(i - 1)];
            const Keyed& c = keyed.back();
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
    QVariantList out;
    out.reserve(messages.size());
    for (const Keyed& k : keyed) {
        out.append(std::move(messages[k.index]));
    }
    messages = std::move(out);
}

}  // namespace

qint64 parseIntOrZero(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const qulonglong v = value.toULongLong();
        return v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()) ? 0 : static_cast<qint64>(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = std::trunc(value.toDouble());
        // Outside input: a value that no integer holds counts as none.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) {
            return 0;
        }
        return static_cast<qint64>(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        const qint64 v = value.toString().toLongLong(&ok, 10);
        return ok ? v : 0;
    }
    default:
        return 0;
    }
}

qint64 maxConfirmedSeqId(const QVariantList& messages) {
    const QString& seqKey = chatItemKeyNames().seqId;
    qint64 best = 0;
    for (const QVariant& m : messages) {
        const qint64 s = withChatItemMap(m, [&](const QVariantMap& map) { return parseIntOrZero(chatItemValue(map, seqKey)); });
        if (s != PENDING_SEQ_ID && s > best) {
            best = s;
        }
    }
    return best;
}

int compareMessagesNewestFirst(const QVariantMap& a, const QVariantMap& b, qint64 fallbackMax) {
    const ChatItemKeys ka = chatItemKeysOf(a);
    const ChatItemKeys kb = chatItemKeysOf(b);
    const qint64 oa = chatItemOrder(ka, fallbackMax);
    const qint64 ob = chatItemOrder(kb, fallbackMax);
    if (oa != ob) {
        return ob < oa ? -1 : 1;
    }
    if (ka.created != kb.created) {
        return kb.created < ka.created ? -1 : 1;
    }
    return 0;
}

void sortMessageMaps(QVariantList& messages, qint64 fallbackMax) {
    std::vector<ChatItemKeys> keys;
    keys.reserve(static_cast<size_t>(messages.size()));
    for (const QVariant& m : messages) {
        keys.push_back(chatItemKeysOf(m));
    }
    chatItemSortByKeys(messages, keys, fallbackMax);
}

qint64 mergeMessageMaps(QVariantList& messages, const QVariantList& incoming, qint64 fallbackMax) {
    const QString& cidKey = chatItemKeyNames().clientMessageId;
    // One pass over the list reads everything the merge and the sort need.
    std::vector<ChatItemKeys> keys;
    keys.reserve(static_cast<size_t>(messages.size() + incoming.size()));
    QSet<QString> knownIds;
    QSet<qint64> knownSeqs;
    knownIds.reserve(messages.size() + incoming.size());
    for (const QVariant& e : messages) {
        keys.push_back(chatItemKeysOf(e));
        knownIds.insert(keys.back().id);
        if (keys.back().seq != PENDING_SEQ_ID) {
            knownSeqs.insert(keys.back().seq);
        }
    }
    // The first position of each id and clientMessageId in the list, made
    // when the first item with a clientMessageId comes (a page of own
    // messages would otherwise scan the list once per item) and made again
    // after an entry was replaced (its old values may point nowhere now).
    std::optional<QHash<QString, qsizetype>> firstPosition;
    auto noteFirst = [&](const QString& value, qsizetype at) {
        if (!value.isEmpty() && !firstPosition->contains(value)) {
            firstPosition->insert(value, at);
        }
    };
    auto noteEntry = [&](qsizetype at) {
        noteFirst(keys[static_cast<size_t>(at)].id, at);
        noteFirst(withChatItemMap(messages.at(at), [&](const QVariantMap& m) { return chatItemText(chatItemValue(m, cidKey)); }),
                  at);
    };
    for (const QVariant& item : incoming) {
        const QVariantMap m = item.toMap();
        ChatItemKeys mk = chatItemKeysOf(m);
        const qint64 s = mk.seq;
        const bool pending = s == PENDING_SEQ_ID;
        const QString c = chatItemText(chatItemValue(m, cidKey));
        if (!c.isEmpty()) {
            if (!firstPosition) {
                firstPosition.emplace();
                firstPosition->reserve(messages.size() * 2);
                for (qsizetype i = 0; i < messages.size(); ++i) {
                    noteEntry(i);
                }
            }
            const auto hit = firstPosition->constFind(c);
            if (hit != firstPosition->constEnd()) {
                const qsizetype found = *hit;
                const bool entryConfirmed = keys[static_cast<size_t>(found)].seq != PENDING_SEQ_ID;
                if (!(pending && entryConfirmed)) {
                    messages[found] = m;
                    knownIds.insert(mk.id);
                    if (!pending) {
                        knownSeqs.insert(s);
                    }
                    keys[static_cast<size_t>(found)] = std::move(mk);
                    firstPosition.reset();
                }
                continue;
            }
        }
        if (knownIds.contains(mk.id)) {
            continue;
        }
        const bool append = pending || !knownSeqs.contains(s) ||
                            std::any_of(keys.cbegin(), keys.cend(), [s](const ChatItemKeys& k) { return k.seq == s; });
        if (append) {
            messages.append(m);
            knownIds.insert(mk.id);
            if (!pending) {
                knownSeqs.insert(s);
            }
            keys.push_back(std::move(mk));
            if (firstPosition) {
                noteEntry(messages.size() - 1);
            }
        }
    }
    qint64 max = 0;
    for (const ChatItemKeys& k : keys) {
        if (k.seq != PENDING_SEQ_ID && k.seq > max) {
            max = k.seq;
        }
    }
    chatItemSortByKeys(messages, keys, max >= 1 ? max : fallbackMax);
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
        if (reason.contains(QString::fromUtf8(marker))) {
            return QStringLiteral("对方不是你的好友，请先添加对方为好友后再尝试");
        }
    }
    return reason;
}

QVariantMap chatMessageFromEvent(const QVariantMap& p, const ChatMessageContext& context) {
    const QString senderId = chatItemText(p.value(QStringLiteral("senderId")));
    std::optional<QVariantMap> member;
    if (const auto it = context.members.constFind(senderId); it != context.members.constEnd()) {
        member = *it;
    }
    const QVariant created = p.value(QStringLiteral("createdAt"));
    const bool hasCreated = created.isValid() && !created.isNull();
    const QVariant mentions = p.value(QStringLiteral("mentions"));
    QVariantMap m{
        {QStringLiteral("id"), p.value(QStringLiteral("id"))},
        {QStringLiteral("text"), p.value(QStringLiteral("content"))},
        {QStringLiteral("contentType"), parseIntOrZero(p.value(QStringLiteral("contentType")))},
        {QStringLiteral("senderId"), p.value(QStringLiteral("senderId"))},
        {QStringLiteral("isMe"), !senderId.isEmpty() && senderId == context.myUserId},
        {QStringLiteral("seqId"), p.value(QStringLiteral("seqId"))},
        {QStringLiteral("isRecalled"), chatItemIsTrue(p.value(QStringLiteral("isRecalled")))},
        {QStringLiteral("time"), formatMessageTime(created)},
        {QStringLiteral("createdAt"), hasCreated ? QVariant(parseIntOrZero(created)) : QVariant()},
        {QStringLiteral("mentions"), mentions.typeId() == QMetaType::QVariantList ? mentions : QVariantList()},
        {QStringLiteral("clientMessageId"), p.value(QStringLiteral("clientMessageId"))},
        {QStringLiteral("senderRole"), parseIntOrZero(p.value(QStringLiteral("senderRole")))},
    };
    const QVariant name = p.value(QStringLiteral("senderName"));
    if (name.typeId() == QMetaType::QString && !name.toString().isEmpty()) {
        m.insert(QStringLiteral("senderName"), name);
    } else {
        const auto n = memberDisplayName(member);
        m.insert(QStringLiteral("senderName"), n ? QVariant(*n) : QVariant());
    }
    QVariant avatar = p.value(QStringLiteral("senderAvatar"));
    if ((avatar.isNull() || !avatar.isValid()) && member) {
        avatar = member->value(QStringLiteral("avatarUrl"));
        if (avatar.isNull() || !avatar.isValid()) {
            avatar = member->value(QStringLiteral("avatar_url"));
        }
    }
    m.insert(QStringLiteral("senderAvatar"), avatar.isValid() ? avatar : QVariant());

    const QVariant reply = p.value(QStringLiteral("replyTo"));
    if (reply.typeId() == QMetaType::QVariantMap) {
        QVariantMap quoted = reply.toMap();
        const QString quotedSender = chatItemText(quoted.value(QStringLiteral("senderId")));
        const QString quotedName = chatItemText(quoted.value(QStringLiteral("senderName")));
        if (quotedName.isEmpty() || quotedName == quotedSender) {
            std::optional<QVariantMap> quotedMember;
            if (const auto it = context.members.constFind(quotedSender); it != context.members.constEnd()) {
                quotedMember = *it;
            }
            std::optional<QString> repaired = memberDisplayName(quotedMember);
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
        m.insert(QStringLiteral("replyTo"), quoted);
    } else {
        m.insert(QStringLiteral("replyTo"), QVariant());
    }
    return m;
}

}  // namespace qv
