#include "ui/conversations/conversation_list_model.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/base/clock.h"
#include "core/sdk/payload_readers.h"
#include "im/content/content_types.h"

namespace qv::ui {

namespace {

QString avatarOf(const Conversation& item) { return item.isGroup() ? item.groupAvatar : item.peerUserAvatar; }

// Read mentions no longer call for attention, however long the stored list
// of their seq ids stays.
bool showsMention(const Conversation& item) { return item.isGroup() && item.unreadCount > 0 && item.hasMentions(); }

}  // namespace

ConversationListModel::ConversationListModel(QObject* parent) : QAbstractListModel(parent) {}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

void ConversationListModel::attach(std::shared_ptr<MeetingStates> meetings) {
    meetings_ = meetings ? std::move(meetings) : std::make_shared<NoMeetingStates>();
}

QString ConversationListModel::previewOf(const Conversation& item, MeetingStates& meetings) {
    QString text = messagePreviewText(item.lastMessageContent, item.lastMessageContentType, meetings);
    // One line: a multi-line text or Markdown source would otherwise show
    // only its first line.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString sender = item.lastMessageSenderName.trimmed();
    if (item.isGroup() && !sender.isEmpty()) {
        return sender + QStringLiteral(": ") + text;
    }
    return text;
}

QString ConversationListModel::timeLabelOf(qint64 time, qint64 nowMs) {
    if (time <= 0) {
        return {};
    }
    // Older rows carry seconds; anything from 2001 on in milliseconds is
    // at least 10^12.
    const qint64 ms = time >= 1'000'000'000'000LL ? time : time * 1000;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms);
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    if (at.date() == today) return at.toString(QStringLiteral("HH:mm"));
    if (at.date().addDays(1) == today) return QStringLiteral("昨天");
    // Month and day alone, also for another year or a clock running late.
    return QStringLiteral("%1/%2").arg(at.date().month()).arg(at.date().day());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) {
        return {};
    }
    const Conversation& item = items_[index.row()];
    switch (role) {
        case ConversationIdRole:
            return item.id;
        case TitleRole:
            return item.displayName();
        case PreviewRole:
            return previewOf(item, *meetings_);
        case TimeLabelRole:
            return timeLabelOf(item.sortTime(), Clock::instance().nowMs());
        case UnreadCountRole:
            return item.unreadCount;
        case UnreadTextRole:
            return unreadText(item.unreadCount);
        case MutedRole:
            return item.muted;
        case PinnedRole:
            return item.pinned;
        case MentionRole:
            return showsMention(item);
        case DraftRole:
            return item.draft;
        case AvatarUrlRole:
            return avatarOf(item);
        case IsGroupRole:
            return item.isGroup();
        default:
            return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {{ConversationIdRole, "conversationId"},
            {TitleRole, "title"},
            {PreviewRole, "preview"},
            {TimeLabelRole, "timeLabel"},
            {UnreadCountRole, "unreadCount"},
            {UnreadTextRole, "unreadText"},
            {MutedRole, "muted"},
            {PinnedRole, "pinned"},
            {MentionRole, "hasMention"},
            {DraftRole, "draft"},
            {AvatarUrlRole, "avatarUrl"},
            {IsGroupRole, "isGroup"}};
}

QList<int> ConversationListModel::changedRoles(const Conversation& a, const Conversation& b) {
    QList<int> roles;
    auto note = [&roles](bool changed, std::initializer_list<int> these) {
        if (changed) roles.append(these);
    };
    note(a.id != b.id, {ConversationIdRole});
    note(a.displayName() != b.displayName(), {TitleRole});
    note(a.lastMessageContent != b.lastMessageContent || a.lastMessageContentType != b.lastMessageContentType ||
             a.lastMessageSenderName != b.lastMessageSenderName || a.type != b.type,
         {PreviewRole});
    note(a.sortTime() != b.sortTime(), {TimeLabelRole});
    note(a.unreadCount != b.unreadCount, {UnreadCountRole, UnreadTextRole});
    note(a.muted != b.muted, {MutedRole});
    note(a.pinned != b.pinned, {PinnedRole});
    note(showsMention(a) != showsMention(b), {MentionRole});
    note(a.draft != b.draft, {DraftRole});
    note(avatarOf(a) != avatarOf(b), {AvatarUrlRole});
    note(a.isGroup() != b.isGroup(), {IsGroupRole});
    return roles;
}

void ConversationListModel::refreshMeetingPreviews() {
    for (int row = 0; row < items_.size(); ++row) {
        if (items_.at(row).lastMessageContentType == MessageContentType::meetingCard) {
            const QModelIndex at = index(row);
            Q_EMIT dataChanged(at, at, {PreviewRole});
        }
    }
}

namespace {

// A row's identity in a diff: its id and how many rows before it have the
// same id, so repeated (or empty) ids still pair up one to one.
using ListRowKey = std::pair<QString, int>;

QList<ListRowKey> listRowKeys(const QStringList& ids) {
    QHash<QString, int> seen;
    seen.reserve(ids.size());
    QList<ListRowKey> keys;
    keys.reserve(ids.size());
    for (const QString& id : ids) keys.append({id, seen[id]++});
    return keys;
}

// Presence counts over slots 0..n-1 with prefix sums in O(log n).
class ListSlotCounts {
public:
    explicit ListSlotCounts(int n) : tree_(n + 1, 0) {}
    void add(int slot, int delta) {
        for (int i = slot + 1; i < static_cast<int>(tree_.size()); i += i & -i) tree_[i] += delta;
    }
    // Occupied slots before slot.
    int before(int slot) const {
        int sum = 0;
        for (int i = slot; i > 0; i -= i & -i) sum += tree_[i];
        return sum;
    }

private:
    std::vector<int> tree_;
};

// Indexes (into values) of a longest strictly increasing subsequence.
std::vector<int> listLongestIncreasing(const std::vector<int>& values) {
    std::vector<int> tails;  // index of the smallest tail of each length
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        const auto at =
            std::lower_bound(tails.begin(), tails.end(), values[i], [&](int t, int v) { return values[t] < v; });
        if (at != tails.begin()) previous[i] = *(at - 1);
        if (at == tails.end()) {
            tails.push_back(i);
        } else {
            *at = i;
        }
    }
    std::vector<int> out(tails.size());
    for (int i = tails.empty() ? -1 : tails.back(), k = static_cast<int>(tails.size()) - 1; i >= 0;
         i = previous[i], --k) {
        out[k] = i;
    }
    return out;
}

}  // namespace

void ConversationListModel::removeRowsNotIn(const RowTargets& targetOf) {
    // Rows that have no place in the new list, each run of
    // neighbouring rows in one removal.
    const QList<ListRowKey> keys = listRowKeys(ids_);
    std::vector<bool> stays(keys.size());
    for (int i = 0; i < keys.size(); ++i) stays[i] = targetOf.contains(keys[i]);
    for (int i = static_cast<int>(items_.size()) - 1; i >= 0; --i) {
        if (stays[i]) continue;
        int first = i;
        while (first > 0 && !stays[first - 1]) --first;
        beginRemoveRows({}, first, i);
        items_.remove(first, i - first + 1);
        ids_.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }
}

void ConversationListModel::moveAndInsertRows(const ConversationList& next, const QStringList& nextIds,
                                              const RowTargets& targetOf) {
    // The rows of a longest run already in the new
    // order stay where they are; every other row is moved, and every new
    // one inserted, just before the row that follows it in the new list,
    // walking the new list from its end. Each row's current index is kept
    // in a count of occupied slots: slot ranks order every place a row can
    // be in (its old place, or its new place before the next staying row),
    // so a full reorder costs n log n, not n squared.
    const int oldCount = static_cast<int>(items_.size());
    const int n = static_cast<int>(next.size());
    std::vector<int> oldTarget(oldCount);
    {
        const QList<ListRowKey> keys = listRowKeys(ids_);
        for (int i = 0; i < oldCount; ++i) oldTarget[i] = targetOf.value(keys[i]);
    }
    std::vector<int> oldAt(n, -1);  // per target: its row's old index, -1 for a new row
    for (int i = 0; i < oldCount; ++i) oldAt[oldTarget[i]] = i;
    std::vector<bool> staying(oldCount, false);
    for (int i : listLongestIncreasing(oldTarget)) staying[i] = true;

    // A placed row's slot key: (old index of the staying row it ends up
    // before, or oldCount for the end; its target). A row in its old place:
    // (its old index, -1). Sorted, these give every slot's rank.
    std::vector<int> anchorOf(n + 1, oldCount);  // per target: old index of the next staying row at or after it
    for (int t = n - 1; t >= 0; --t) {
        anchorOf[t] = (oldAt[t] >= 0 && staying[oldAt[t]]) ? oldAt[t] : anchorOf[t + 1];
    }
    std::vector<std::pair<int, int>> slotKeys;
    slotKeys.reserve(oldCount + n);
    for (int i = 0; i < oldCount; ++i) slotKeys.emplace_back(i, staying[i] ? oldTarget[i] : -1);
    for (int t = 0; t < n; ++t) {
        if (oldAt[t] < 0 || !staying[oldAt[t]]) slotKeys.emplace_back(anchorOf[t], t);
    }
    std::sort(slotKeys.begin(), slotKeys.end());
    const auto slotOf = [&](int anchor, int order) {
        return static_cast<int>(std::lower_bound(slotKeys.begin(), slotKeys.end(), std::pair{anchor, order}) -
                                slotKeys.begin());
    };
    ListSlotCounts occupied(static_cast<int>(slotKeys.size()));
    std::vector<int> slotOfTarget(n, -1);
    for (int i = 0; i < oldCount; ++i) {
        const int slot = slotOf(i, staying[i] ? oldTarget[i] : -1);
        occupied.add(slot, 1);
        if (staying[i]) slotOfTarget[oldTarget[i]] = slot;
    }
    for (int t = n - 1; t >= 0; --t) {
        const int old = oldAt[t];
        if (old >= 0 && staying[old]) continue;
        const int slot = slotOf(anchorOf[t], t);
        int to = occupied.before(slot);
        if (old < 0) {
            beginInsertRows({}, to, to);
            items_.insertShared(to, next, t);
            ids_.insert(to, nextIds[t]);
            endInsertRows();
        } else {
            const int oldSlot = slotOf(old, -1);
            const int from = occupied.before(oldSlot);
            occupied.add(oldSlot, -1);
            if (from < to) --to;  // the index once the row is out of the list
            if (from != to) {
                beginMoveRows({}, from, from, {}, from < to ? to + 1 : to);
                items_.move(from, to);
                ids_.move(from, to);
                endMoveRows();
            }
        }
        occupied.add(slot, 1);
        slotOfTarget[t] = slot;
    }
}

void ConversationListModel::takeContents(const ConversationList& next) {
    const int n = static_cast<int>(next.size());
    // Every row takes the new record, changed or not: it then shares the
    // list's, and the record of the previous read is freed.
    for (int t = 0; t < n; ++t) {
        if (items_.sharesAt(t, next, t)) continue;
        const QList<int> roles = items_.at(t) == next.at(t) ? QList<int>() : changedRoles(items_.at(t), next.at(t));
        items_.shareAt(t, next, t);
        if (!roles.isEmpty()) {
            const QModelIndex i = index(t);
            Q_EMIT dataChanged(i, i, roles);
        }
    }
}

void ConversationListModel::setItems(const ConversationList& next) {
    const int before = count();
    QStringList nextIds;
    nextIds.reserve(next.size());
    for (const Conversation& item : next) nextIds.append(item.id);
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
    const QList<ListRowKey> nextKeys = listRowKeys(nextIds);
    RowTargets targetOf;
    targetOf.reserve(nextKeys.size());
    for (int t = 0; t < nextKeys.size(); ++t) targetOf.insert(nextKeys[t], t);
    removeRowsNotIn(targetOf);
    moveAndInsertRows(next, nextIds, targetOf);
    takeContents(next);
    if (count() != before) Q_EMIT countChanged();
}

}  // namespace qv::ui
