/*
 * Mirrors a controller's messages as rows of a Qt list model and announces differences as
 * removals, moves, insertions and role changes instead of a reset, so a view can keep its items.
 * An update takes one path: updateRows builds keyed rows with their derived values, keeps or
 * remakes each decorated view, then brings rows_ to that state. Reads are answered from rows_ and
 * not from the controller, so they show the state of the last update. builtRevision_ remembers
 * which list the rows were made from, which saves a second build for the same change.
 */
#include "im/chat/chat_message_list_model.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include "core/base/clock.h"
#include "im/chat/chat_message.h"
#include "im/chat/chat_message_controller.h"

namespace qv {

namespace {

// createdAt in seconds or milliseconds, as a local date.
std::optional<QDate> listDayOf(const std::optional<qint64>& createdAt) {
    qint64 at = createdAt.value_or(0);
    if (at <= 0) {
        return std::nullopt;
    }
    // The size tells the unit: 1,700,000,000 is taken as seconds and becomes 1,700,000,000,000.
    // Read as seconds the limit lies in the year 2286, read as milliseconds in April 1970, so
    // present-day times of either kind fall on the right side.
    if (at < 10'000'000'000LL) {
        at *= 1000;
    }
    return QDateTime::fromMSecsSinceEpoch(at).date();
}

}  // namespace

ChatMessageListModel::ChatMessageListModel(QObject* parent) : QAbstractListModel(parent) {}

int ChatMessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const { return allRoleNames(); }

// Built once, on first use. Message roles go in first and win a clash of names.
const QHash<int, QByteArray>& ChatMessageListModel::allRoleNames() {
    static const QHash<int, QByteArray> names = [] {
        QHash<int, QByteArray> all = messageRoleNames();
        const QList<QByteArray> taken = all.values();
        const QHash<int, QByteArray> view = MessageRowView::roleNames();
        for (auto it = view.cbegin(); it != view.cend(); ++it) {
            // The message's own role of that name holds the same value, also
            // without a decorator.
            if (!taken.contains(it.value())) all.insert(it.key(), it.value());
        }
        return all;
    }();
    return names;
}

QHash<int, QByteArray> ChatMessageListModel::messageRoleNames() {
    return {{MessageIdRole, "messageId"},
            {ClientMessageIdRole, "clientMessageId"},
            {MessageRole, "message"},
            {ContentRole, "content"},
            {ContentTypeRole, "contentType"},
            {IsMeRole, "isMe"},
            {SenderIdRole, "senderId"},
            {SenderNameRole, "senderName"},
            {SenderAvatarRole, "senderAvatar"},
            {SeqIdRole, "seqId"},
            {TimeRole, "time"},
            {IsRecalledRole, "isRecalled"},
            {SendStatusRole, "sendStatus"},
            {ReadCountRole, "readCount"},
            {HighlightedRole, "highlighted"},
            {DayHeaderRole, "dayHeader"},
            {NewMessagesDividerRole, "newMessagesDivider"}};
}

// Works on a bare row, so changedRoles compares exactly the values that data hands out. A role not
// listed here is passed on to the row's decorated view.
QVariant ChatMessageListModel::roleValue(const Row& row, int role) {
    const ChatMessage& m = row.message;
    const auto text = [](const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); };
    switch (role) {
        case MessageIdRole:
            return m.id;
        case ClientMessageIdRole:
            return m.clientMessageId;
        case MessageRole:
            return m.toMap();
        case ContentRole:
            return m.text;
        case ContentTypeRole:
            return qint64(m.contentType);
        case IsMeRole:
            return m.isMe;
        case SenderIdRole:
            return m.senderId;
        case SenderNameRole:
            return text(m.senderName);
        case SenderAvatarRole:
            return text(m.senderAvatar);
        case SeqIdRole:
            return m.seqId;
        case TimeRole:
            return m.time;
        case IsRecalledRole:
            return m.isRecalled;
        case SendStatusRole:
            return row.derived.sendStatus;
        case ReadCountRole:
            return row.derived.readCount;
        case HighlightedRole:
            return row.derived.highlighted;
        case DayHeaderRole:
            return row.derived.dayHeader;
        case NewMessagesDividerRole:
            return row.derived.newMessagesDivider;
        default:
            return row.view.roleValue(role);
    }
}

// An empty answer means there is nothing to announce; applyRows relies on that to stay quiet about
// unchanged rows.
QList<int> ChatMessageListModel::changedRoles(const Row& was, const Row& now) {
    QList<int> roles;
    const bool messageChanged = !(was.message == now.message);
    if (messageChanged) {
        // The whole message goes with any change of it.
        roles.append(MessageRole);
        // Relies on the message roles being numbered in one run from MessageIdRole to
        // IsRecalledRole. A role added outside that run would not be reported here; the loop over
        // the derived roles below has the same condition.
        for (int role = MessageIdRole; role <= IsRecalledRole; ++role) {
            if (role != MessageRole && roleValue(was, role) != roleValue(now, role)) {
                roles.append(role);
            }
        }
    }
    if (!(was.derived == now.derived)) {
        for (int role = SendStatusRole; role <= NewMessagesDividerRole; ++role) {
            if (roleValue(was, role) != roleValue(now, role)) {
                roles.append(role);
            }
        }
    }
    if (!(was.view == now.view)) {
        for (const int role : MessageRowView::changedRoles(was.view, now.view)) {
            // A view role hidden by a message role of its name is no role here.
            if (allRoleNames().contains(role)) roles.append(role);
        }
    }
    return roles;
}

QVariant ChatMessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) {
        return {};
    }
    return roleValue(rows_.at(index.row()), role);
}

void ChatMessageListModel::setController(ChatMessageController* controller) {
    if (controller_ == controller) {
        return;
    }
    // Without this the former controller's signals would go on rebuilding the rows.
    if (controller_) {
        disconnect(controller_, nullptr, this, nullptr);
    }
    controller_ = controller;
    if (controller_) {
        connect(controller_, &ChatMessageController::listChanged, this, &ChatMessageListModel::onListChanged);
        // The divider and the read marks follow the controller's state too.
        connect(controller_, &ChatMessageController::changed, this, &ChatMessageListModel::update);
    }
    // Comes before the signal, so whoever reacts to controllerChanged already finds the new
    // controller's rows, or none when it was cleared.
    update();
    Q_EMIT controllerChanged();
}

int ChatMessageListModel::indexOfSeq(qint64 seqId) const {
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).message.seqId == seqId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ChatMessageListModel::indexOfId(const QString& messageId) const {
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).message.id == messageId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The list is newest first, so index + 1 is the next older message and the header goes to the
// oldest one of a day. For messages dated 5 May, 5 May and 4 May, index 0 gets none, while index 1
// gets one because the day changes after it, and index 2 because the list ends. An older neighbour
// without a usable date suppresses the header.
QString ChatMessageListModel::dayHeaderText(const ChatMessages& messages, int index, qint64 nowMs) {
    const std::optional<QDate> day = listDayOf(messages.at(index).createdAt);
    if (!day) {
        return {};
    }
    if (index + 1 < messages.size()) {
        const std::optional<QDate> older = listDayOf(messages.at(index + 1).createdAt);
        if (!older || *older == *day) {
            return {};
        }
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs);
    if (*day == now.date()) {
        return QStringLiteral("今天");
    }
    if (*day == now.addSecs(-24 * 3600).date()) {
        return QStringLiteral("昨天");
    }
    if (day->year() == now.date().year()) {
        return QStringLiteral("%1月%2日").arg(day->month()).arg(day->day());
    }
    // Each arg fills the lowest place number left, so 3 May 2023 becomes 2023年5月3日.
    return QStringLiteral("%1年%2月%3日").arg(day->year()).arg(day->month()).arg(day->day());
}

// Marks the oldest message above the read position. With firstUnreadAfter 10 and seqs 13, 12, 10,
// index 0 fails because 12 is unread too, and index 1 carries the divider because 10 is not above
// 10. If every listed message is unread, the last row carries it.
bool ChatMessageListModel::showsNewMessagesDivider(const ChatMessages& messages, int index,
                                                   std::optional<qint64> firstUnreadAfter) {
    if (!firstUnreadAfter || *firstUnreadAfter <= 0) {
        return false;
    }
    const qint64 s = messages.at(index).seqId;
    if (s == PENDING_SEQ_ID || *firstUnreadAfter >= s) {
        return false;
    }
    if (index + 1 >= messages.size()) {
        return true;
    }
    return messages.at(index + 1).seqId <= *firstUnreadAfter;
}

int ChatMessageListModel::groupReadCount(const ChatMessage& message, const QMap<QString, qint64>& readMap,
                                         const QString& myUserId) {
    if (!message.isMe) {
        return 0;
    }
    const qint64 seq = message.seqId;
    if (seq == PENDING_SEQ_ID || seq <= 0) {
        return 0;
    }
    int n = 0;
    for (auto it = readMap.cbegin(); it != readMap.cend(); ++it) {
        // The whole condition chooses between 1 and 0. For a message with seq 20 and other users'
        // marks at 25, 20 and 19 the count is 2; the user's own mark is left out.
        n += it.key() != myUserId && it.value() >= seq ? 1 : 0;
    }
    return n;
}

// Needs a controller. updateRows passes an empty list when there is none, so no row gets this far
// without one.
ChatMessageListModel::Derived ChatMessageListModel::derive(const ChatMessages& messages, int index) const {
    const ChatMessage& m = messages.at(index);
    const ChatMessageController& c = *controller_;
    Derived d;
    if (m.isMe) {
        switch (m.sendState()) {
            case MessageSendState::failed:
                d.sendStatus = QStringLiteral("failed");
                break;
            case MessageSendState::sending:
                d.sendStatus = QStringLiteral("sending");
                break;
            case MessageSendState::confirmed:
                // Only a one-to-one chat reaches "read" here; in a group the status stays "sent"
                // and readCount tells the rest.
                d.sendStatus = !c.isGroup() && m.seqId > 0 && m.seqId <= c.peerReadSeqId() ? QStringLiteral("read")
                                                                                           : QStringLiteral("sent");
                break;
        }
    }
    const auto firstUnread = c.firstUnreadAfterSeqIdValue();
    d.readCount = c.isGroup() ? groupReadCount(m, c.groupReadMarks(), c.myUserIdText()) : 0;
    d.highlighted = !c.highlightedMessageId().isEmpty() && m.id == c.highlightedMessageId();
    // The current time is read at each update and the text is stored, so "today" stays on a row
    // past midnight until the next update.
    d.dayHeader = dayHeaderText(messages, index, Clock::instance().nowMs());
    d.newMessagesDivider = showsNewMessagesDivider(
        messages, index, firstUnread.isValid() ? std::optional<qint64>(firstUnread.toLongLong()) : std::nullopt);
    return d;
}

void ChatMessageListModel::setRowDecorator(RowDecorator decorator) {
    decorator_ = std::move(decorator);
    redecorate();
}

// Forces every row, since unchanged messages would otherwise keep the view made earlier, for
// example by the previous decorator.
void ChatMessageListModel::redecorate() {
    updateRows([](const ChatMessage&) { return true; });
}

void ChatMessageListModel::redecorateWhere(const std::function<bool(const ChatMessage& message)>& pick) {
    updateRows(pick);
}

// The empty function forces no row: only new rows and those whose message or derived values
// changed are decorated again.
void ChatMessageListModel::update() { updateRows({}); }

void ChatMessageListModel::onListChanged() {
    // A rebuild announces the new list's revision before its state change,
    // and the rows made on that change are already of this revision.
    if (controller_ && controller_->revision() == builtRevision_) {
        return;
    }
    update();
}

// The decorator sees only the message and the derived values. A view that depends on anything else
// goes stale until redecorate or redecorateWhere asks for it.
MessageRowView ChatMessageListModel::decorate(const Row& row) {
    if (!decorator_) {
        return {};
    }
    ++decorations_;
    return decorator_(row.message, row.derived);
}

void ChatMessageListModel::updateRows(const std::function<bool(const ChatMessage& message)>& redecorating) {
    // A disposed controller counts as an empty list, which clears the rows.
    const ChatMessages messages = controller_ && !controller_->isDisposed() ? controller_->messages() : ChatMessages();
    builtRevision_ = controller_ ? controller_->revision() : -1;
    QSet<QString> keys;
    QList<Row> next = keyedRows(messages, keys);
    // Must run before applyRows, as it compares with the rows still in place and takes their views
    // over.
    decorateRows(next, redecorating);
    const int before = static_cast<int>(rows_.size());
    applyRows(next, keys);
    if (rows_.size() != before) {
        Q_EMIT countChanged();
    }
}

QList<ChatMessageListModel::Row> ChatMessageListModel::keyedRows(const ChatMessages& messages, QSet<QString>& keys) {
    // Keys of the new list, made unique (two unconfirmed copies of one
    // message may coexist for a moment).
    QList<Row> next;
    next.reserve(messages.size());
    for (int i = 0; i < messages.size(); ++i) {
        const ChatMessage& m = messages.at(i);
        // The client message id comes first so that a row keeps its key when its message gets a
        // server id: the view then sees changed roles, not one row leaving and another arriving.
        QString key = m.clientMessageId;
        if (key.isEmpty()) {
            key = m.id;
        }
        QString unique = key;
        // Three entries with the key "c1" become "c1", "c1#2" and "c1#3" in list order. applyRows
        // needs unique keys to match the rows one to one.
        for (int n = 2; keys.contains(unique); ++n) {
            unique = key + QLatin1Char('#') + QString::number(n);
        }
        keys.insert(unique);
        next.append({unique, m, derive(messages, i), {}});
    }
    return next;
}

void ChatMessageListModel::decorateRows(QList<Row>& next,
                                        const std::function<bool(const ChatMessage& message)>& redecorating) {
    // The view of a row whose inputs did not change is kept.
    QHash<QString, qsizetype> previous;
    previous.reserve(rows_.size());
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        previous.insert(rows_.at(i).key, i);
    }
    for (Row& row : next) {
        const auto old = previous.constFind(row.key);
        // Points into rows_, which therefore must not change during this loop: a decorator or a
        // pick function must not set off an update of this model.
        const Row* was = old == previous.cend() ? nullptr : &rows_.at(*old);
        const bool forced = redecorating && redecorating(row.message);
        if (!forced && was && was->message == row.message && was->derived == row.derived) {
            row.view = was->view;
        } else {
            row.view = decorate(row);
        }
    }
}

// Each change of rows_ sits between its begin and end calls, as Qt's views require. Example: rows
// A, B, C are to become C, A, D. B is removed first, then C moves from 1 to 0, A is kept at 1 and
// D is inserted at 2.
void ChatMessageListModel::applyRows(const QList<Row>& next, const QSet<QString>& keys) {
    // Rows that left.
    for (int i = static_cast<int>(rows_.size()) - 1; i >= 0; --i) {
        if (!keys.contains(rows_.at(i).key)) {
            beginRemoveRows({}, i, i);
            rows_.removeAt(i);
            endRemoveRows();
        }
    }
    // Then, position by position: keep, move up or insert.
    for (int i = 0; i < next.size(); ++i) {
        const Row& want = next.at(i);
        if (i < rows_.size() && rows_.at(i).key == want.key) {
            const QList<int> roles = changedRoles(rows_.at(i), want);
            if (!roles.isEmpty()) {
                rows_[i] = want;
                Q_EMIT dataChanged(index(i), index(i), roles);
            }
            continue;
        }
        int found = -1;
        // Positions before i are already settled and keys are unique, so the wanted row can only
        // be further down.
        for (int j = i + 1; j < rows_.size(); ++j) {
            if (rows_.at(j).key == want.key) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            // This is always a move up, where Qt's destination row equals the final position i; a
            // move down would have to count one further.
            beginMoveRows({}, found, found, {}, i);
            rows_.move(found, i);
            endMoveRows();
            // Compared before the assignment, while the row still holds its old values. The move
            // itself tells the view nothing about changed content.
            const QList<int> roles = changedRoles(rows_.at(i), want);
            rows_[i] = want;
            if (!roles.isEmpty()) {
                Q_EMIT dataChanged(index(i), index(i), roles);
            }
        } else {
            // The key is new to the model. All positions before i are filled by now, so i is at
            // most the row count and a valid place to insert.
            beginInsertRows({}, i, i);
            rows_.insert(i, want);
            endInsertRows();
        }
    }
}

}  // namespace qv
