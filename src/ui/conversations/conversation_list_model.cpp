#include "ui/conversations/conversation_list_model.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include "core/base/clock.h"
#include "core/sdk/payload_readers.h"

namespace qv::ui {

namespace {

QString idOf(const ConversationItem& item) { return toStringOrEmpty(item.value(QStringLiteral("id"))); }

}  // namespace

ConversationListModel::ConversationListModel(QObject* parent) : QAbstractListModel(parent) {}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QString ConversationListModel::previewOf(const ConversationItem& item) {
    const qint64 type = toIntOr(item.value(QStringLiteral("lastMessageContentType")), 0);
    QString text;
    switch (type) {
    case 0: text = toStringOrEmpty(item.value(QStringLiteral("lastMessageContent"))); break;
    case 1: text = QStringLiteral("[图片]"); break;
    case 2: text = QStringLiteral("[语音]"); break;
    case 3: text = QStringLiteral("[视频]"); break;
    case 4: text = QStringLiteral("[文件]"); break;
    default: text = QStringLiteral("[消息]"); break;
    }
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString sender = toStringOrEmpty(item.value(QStringLiteral("lastMessageSenderName"))).trimmed();
    if (isGroupItem(item) && !sender.isEmpty() && !text.isEmpty()) {
        return sender + QStringLiteral(": ") + text;
    }
    return text;
}

QString ConversationListModel::timeLabelOf(qint64 timeMs, qint64 nowMs) {
    if (timeMs <= 0) {
        return {};
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(timeMs);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    if (at.date() == now.date()) return at.toString(QStringLiteral("HH:mm"));
    if (at.date().addDays(1) == now.date()) return QStringLiteral("昨天");
    if (at.date().year() == now.date().year()) return at.toString(QStringLiteral("MM/dd"));
    return at.toString(QStringLiteral("yyyy/MM/dd"));
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) {
        return {};
    }
    const ConversationItem& item = items_[index.row()];
    switch (role) {
    case ConversationIdRole: return idOf(item);
    case TitleRole: return conversationDisplayName(item);
    case PreviewRole: return previewOf(item);
    case TimeLabelRole:
        return timeLabelOf(toIntOr(item.value(QStringLiteral("lastMessageTime")), 0), Clock::instance().nowMs());
    case UnreadCountRole: return toIntOr(item.value(QStringLiteral("unreadCount")), 0);
    case UnreadTextRole: return unreadText(toIntOr(item.value(QStringLiteral("unreadCount")), 0));
    case MutedRole: return isTruthy(item.value(QStringLiteral("muted")));
    case PinnedRole: return isPinned(item);
    case MentionRole: return hasMentions(item);
    case DraftRole: return toStringOrEmpty(item.value(QStringLiteral("draft")));
    case AvatarUrlRole:
        return toStringOrEmpty(item.value(isGroupItem(item) ? QStringLiteral("groupAvatar") : QStringLiteral("peerUserAvatar")));
    case IsGroupRole: return isGroupItem(item);
    default: return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {{ConversationIdRole, "conversationId"}, {TitleRole, "title"},         {PreviewRole, "preview"},
            {TimeLabelRole, "timeLabel"},           {UnreadCountRole, "unreadCount"}, {UnreadTextRole, "unreadText"},
            {MutedRole, "muted"},                   {PinnedRole, "pinned"},       {MentionRole, "hasMention"},
            {DraftRole, "draft"},                   {AvatarUrlRole, "avatarUrl"}, {IsGroupRole, "isGroup"}};
}

QVariantMap ConversationListModel::get(int row) const {
    if (row < 0 || row >= items_.size()) return {};
    QVariantMap out;
    const QModelIndex i = index(row);
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        out.insert(QString::fromUtf8(it.value()), data(i, it.key()));
    }
    return out;
}

void ConversationListModel::setItems(const QList<ConversationItem>& next) {
    const int before = count();
    QStringList nextIds;
    nextIds.reserve(next.size());
    for (const ConversationItem& item : next) nextIds.append(idOf(item));
    if (items_.isEmpty()) {
        // The first load: every row arrives in one insertion, not one
        // signal per row.
        if (next.isEmpty()) return;
        beginInsertRows({}, 0, static_cast<int>(next.size()) - 1);
        items_ = next;
        ids_ = std::move(nextIds);
        endInsertRows();
        Q_EMIT countChanged();
        return;
    }
    // 1. Removals: rows whose id is not in the new list (or repeats), each
    // run of neighbouring rows in one removal.
    const QSet<QString> wanted(nextIds.cbegin(), nextIds.cend());
    for (int i = static_cast<int>(items_.size()) - 1; i >= 0; --i) {
        if (wanted.contains(ids_[i])) continue;
        int first = i;
        while (first > 0 && !wanted.contains(ids_[first - 1])) --first;
        beginRemoveRows({}, first, i);
        items_.remove(first, i - first + 1);
        ids_.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }
    // 2. Walk the new order: move rows that exist, insert those that do not,
    // and report changed contents.
    for (int target = 0; target < next.size(); ++target) {
        const QString& id = nextIds[target];
        int at = -1;
        for (int j = target; j < ids_.size(); ++j) {
            if (ids_[j] == id) {
                at = j;
                break;
            }
        }
        if (at < 0) {
            beginInsertRows({}, target, target);
            items_.insert(target, next[target]);
            ids_.insert(target, id);
            endInsertRows();
            continue;
        }
        if (at != target) {
            beginMoveRows({}, at, at, {}, target);
            items_.move(at, target);
            ids_.move(at, target);
            endMoveRows();
        }
        if (items_[target] != next[target]) {
            items_[target] = next[target];
            const QModelIndex i = index(target);
            Q_EMIT dataChanged(i, i);
        }
    }
    // Rows left over past the end (duplicates) go.
    if (items_.size() > next.size()) {
        beginRemoveRows({}, static_cast<int>(next.size()), static_cast<int>(items_.size()) - 1);
        items_.resize(next.size());
        ids_.resize(next.size());
        endRemoveRows();
    }
    if (count() != before) Q_EMIT countChanged();
}

}  // namespace qv::ui
