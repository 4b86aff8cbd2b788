#include "im/chat/chat_message.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/base/clock.h"
#include "im/sync/chat_page_sync.h"

namespace qv {

namespace {

QString chatItemText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

bool chatItemIsTrue(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

qint64 chatItemOrderingSeq(const QVariantMap& m, qint64 fallbackMax) {
    const qint64 s = parseIntOrZero(m.value(QStringLiteral("seqId")));
    if (s >= PENDING_SEQ_ID && chatItemIsTrue(m.value(QStringLiteral("sendFailed")))) {
        const qint64 f = parseIntOrZero(m.value(QStringLiteral("failedAtMaxSeqId")));
        return (f >= 1 ? f : fallbackMax) + 1;
    }
    return s;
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
    qint64 best = 0;
    for (const QVariant& m : messages) {
        const qint64 s = parseIntOrZero(m.toMap().value(QStringLiteral("seqId")));
        if (s != PENDING_SEQ_ID && s > best) {
            best = s;
        }
    }
    return best;
}

int compareMessagesNewestFirst(const QVariantMap& a, const QVariantMap& b, qint64 fallbackMax) {
    const qint64 oa = chatItemOrderingSeq(a, fallbackMax);
    const qint64 ob = chatItemOrderingSeq(b, fallbackMax);
    if (oa != ob) {
        return ob < oa ? -1 : 1;
    }
    const qint64 ca = parseIntOrZero(a.value(QStringLiteral("createdAt")));
    const qint64 cb = parseIntOrZero(b.value(QStringLiteral("createdAt")));
    if (ca != cb) {
        return cb < ca ? -1 : 1;
    }
    return 0;
}

void sortMessageMaps(QVariantList& messages, qint64 fallbackMax) {
    // The keys are read once per entry, not once per comparison: a page
    // merged into a long list sorts the whole list.
    struct Keyed {
        qint64 order;
        qint64 created;
        qsizetype index;
    };
    std::vector<Keyed> keys;
    keys.reserve(static_cast<size_t>(messages.size()));
    bool sorted = true;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const QVariantMap m = messages.at(i).toMap();
        keys.push_back({chatItemOrderingSeq(m, fallbackMax), parseIntOrZero(m.value(QStringLiteral("createdAt"))), i});
        if (i > 0) {
            const Keyed& p = keys[static_cast<size_t>(i - 1)];
            const Keyed& k = keys.back();
            if (p.order < k.order || (p.order == k.order && p.created < k.created)) {
                sorted = false;
            }
        }
    }
    if (sorted) {
        return;
    }
    std::sort(keys.begin(), keys.end(), [](const Keyed& x, const Keyed& y) {
        if (x.order != y.order) {
            return x.order > y.order;
        }
        return x.created > y.created;
    });
    QVariantList out;
    out.reserve(messages.size());
    for (const Keyed& k : keys) {
        out.append(std::move(messages[k.index]));
    }
    messages = std::move(out);
}

qint64 mergeMessageMaps(QVariantList& messages, const QVariantList& incoming, qint64 fallbackMax) {
    const QString idKey = QStringLiteral("id");
    const QString cidKey = QStringLiteral("clientMessageId");
    const QString seqKey = QStringLiteral("seqId");
    QSet<QString> knownIds;
    QSet<qint64> knownSeqs;
    knownIds.reserve(messages.size() + incoming.size());
    for (const QVariant& e : messages) {
        const QVariantMap m = e.toMap();
        knownIds.insert(chatItemText(m.value(idKey)));
        const qint64 s = parseIntOrZero(m.value(seqKey));
        if (s != PENDING_SEQ_ID) {
            knownSeqs.insert(s);
        }
    }
    for (const QVariant& item : incoming) {
        const QVariantMap m = item.toMap();
        const QString id = chatItemText(m.value(idKey));
        const qint64 s = parseIntOrZero(m.value(seqKey));
        const bool pending = s == PENDING_SEQ_ID;
        const QString c = chatItemText(m.value(cidKey));
        if (!c.isEmpty()) {
            qsizetype found = -1;
            for (qsizetype i = 0; i < messages.size(); ++i) {
                const QVariantMap e = messages.at(i).toMap();
                if (chatItemText(e.value(idKey)) == c || chatItemText(e.value(cidKey)) == c) {
                    found = i;
                    break;
                }
            }
            if (found >= 0) {
                const bool entryConfirmed =
                    parseIntOrZero(messages.at(found).toMap().value(seqKey)) != PENDING_SEQ_ID;
                if (!(pending && entryConfirmed)) {
                    messages[found] = m;
                    knownIds.insert(id);
                    if (!pending) {
                        knownSeqs.insert(s);
                    }
                }
                continue;
            }
        }
        if (knownIds.contains(id)) {
            continue;
        }
        if (pending || !knownSeqs.contains(s)) {
            messages.append(m);
            knownIds.insert(id);
            if (!pending) {
                knownSeqs.insert(s);
            }
            continue;
        }
        const bool seqStillListed = std::any_of(messages.cbegin(), messages.cend(), [&](const QVariant& e) {
            return parseIntOrZero(e.toMap().value(seqKey)) == s;
        });
        if (seqStillListed) {
            messages.append(m);
            knownIds.insert(id);
        }
    }
    const qint64 max = maxConfirmedSeqId(messages);
    sortMessageMaps(messages, max >= 1 ? max : fallbackMax);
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
