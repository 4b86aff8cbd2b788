#include "im/chat/chat_message_list_model.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include "core/base/clock.h"
#include "im/chat/chat_message.h"
#include "im/chat/chat_message_controller.h"

namespace qv {

namespace {

QString listText(const QVariant& v) { return v.isNull() || !v.isValid() ? QString() : v.toString(); }

bool listIsTrue(const QVariant& v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

// createdAt in seconds or milliseconds, as a local date.
std::optional<QDate> listDayOf(const QVariant& createdAt) {
    qint64 at = parseIntOrZero(createdAt);
    if (at <= 0) {
        return std::nullopt;
    }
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

QHash<int, QByteArray> ChatMessageListModel::roleNames() const {
    return {{MessageIdRole, "messageId"},       {ClientMessageIdRole, "clientMessageId"},
            {MessageRole, "message"},           {ContentRole, "content"},
            {ContentTypeRole, "contentType"},   {IsMeRole, "isMe"},
            {SenderIdRole, "senderId"},         {SenderNameRole, "senderName"},
            {SenderAvatarRole, "senderAvatar"}, {SeqIdRole, "seqId"},
            {TimeRole, "time"},                 {IsRecalledRole, "isRecalled"},
            {SendStatusRole, "sendStatus"},     {ReadCountRole, "readCount"},
            {HighlightedRole, "highlighted"},   {DayHeaderRole, "dayHeader"},
            {NewMessagesDividerRole, "newMessagesDivider"}, {RowRole, "row"}};
}

QVariant ChatMessageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) {
        return {};
    }
    const Row& row = rows_.at(index.row());
    const QVariantMap& m = row.message;
    switch (role) {
    case MessageIdRole:
        return listText(m.value(QStringLiteral("id")));
    case ClientMessageIdRole:
        return listText(m.value(QStringLiteral("clientMessageId")));
    case MessageRole:
        return m;
    case ContentRole:
        return listText(m.value(QStringLiteral("text")));
    case ContentTypeRole:
        return parseIntOrZero(m.value(QStringLiteral("contentType")));
    case IsMeRole:
        return listIsTrue(m.value(QStringLiteral("isMe")));
    case SenderIdRole:
        return listText(m.value(QStringLiteral("senderId")));
    case SenderNameRole:
        return listText(m.value(QStringLiteral("senderName")));
    case SenderAvatarRole:
        return listText(m.value(QStringLiteral("senderAvatar")));
    case SeqIdRole:
        return parseIntOrZero(m.value(QStringLiteral("seqId")));
    case TimeRole:
        return listText(m.value(QStringLiteral("time")));
    case IsRecalledRole:
        return listIsTrue(m.value(QStringLiteral("isRecalled")));
    case SendStatusRole:
        return row.derived.value(QStringLiteral("sendStatus"));
    case ReadCountRole:
        return row.derived.value(QStringLiteral("readCount"));
    case HighlightedRole:
        return row.derived.value(QStringLiteral("highlighted"));
    case DayHeaderRole:
        return row.derived.value(QStringLiteral("dayHeader"));
    case NewMessagesDividerRole:
        return row.derived.value(QStringLiteral("newMessagesDivider"));
    case RowRole:
        return row.decorated;
    default:
        return {};
    }
}

void ChatMessageListModel::setController(ChatMessageController* controller) {
    if (controller_ == controller) {
        return;
    }
    if (controller_) {
        disconnect(controller_, nullptr, this, nullptr);
    }
    controller_ = controller;
    if (controller_) {
        connect(controller_, &ChatMessageController::listChanged, this, &ChatMessageListModel::onListChanged);
        // The divider and the read marks follow the controller's state too.
        connect(controller_, &ChatMessageController::changed, this, &ChatMessageListModel::update);
    }
    update();
    Q_EMIT controllerChanged();
}

int ChatMessageListModel::indexOfSeq(qint64 seqId) const {
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (parseIntOrZero(rows_.at(i).message.value(QStringLiteral("seqId"))) == seqId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int ChatMessageListModel::indexOfId(const QString& messageId) const {
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (listText(rows_.at(i).message.value(QStringLiteral("id"))) == messageId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QString ChatMessageListModel::dayHeaderText(const QVariantList& messages, int index, qint64 nowMs) {
    const std::optional<QDate> day = listDayOf(messages.at(index).toMap().value(QStringLiteral("createdAt")));
    if (!day) {
        return {};
    }
    if (index + 1 < messages.size()) {
        const std::optional<QDate> older = listDayOf(messages.at(index + 1).toMap().value(QStringLiteral("createdAt")));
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
    return QStringLiteral("%1年%2月%3日").arg(day->year()).arg(day->month()).arg(day->day());
}

bool ChatMessageListModel::showsNewMessagesDivider(const QVariantList& messages, int index,
                                                   std::optional<qint64> firstUnreadAfter) {
    if (!firstUnreadAfter || *firstUnreadAfter <= 0) {
        return false;
    }
    const qint64 s = parseIntOrZero(messages.at(index).toMap().value(QStringLiteral("seqId")));
    if (s == PENDING_SEQ_ID || *firstUnreadAfter >= s) {
        return false;
    }
    if (index + 1 >= messages.size()) {
        return true;
    }
    return parseIntOrZero(messages.at(index + 1).toMap().value(QStringLiteral("seqId"))) <= *firstUnreadAfter;
}

int ChatMessageListModel::groupReadCount(const QVariantMap& message, const QMap<QString, qint64>& readMap,
                                         const QString& myUserId) {
    if (!listIsTrue(message.value(QStringLiteral("isMe")))) {
        return 0;
    }
    const qint64 seq = parseIntOrZero(message.value(QStringLiteral("seqId")));
    if (seq == PENDING_SEQ_ID || seq <= 0) {
        return 0;
    }
    int n = 0;
    for (auto it = readMap.cbegin(); it != readMap.cend(); ++it) {
        n += it.key() != myUserId && it.value() >= seq ? 1 : 0;
    }
    return n;
}

QVariantMap ChatMessageListModel::derive(const QVariantList& messages, int index) const {
    const QVariantMap m = messages.at(index).toMap();
    const ChatMessageController& c = *controller_;
    const bool isMe = listIsTrue(m.value(QStringLiteral("isMe")));
    const qint64 seq = parseIntOrZero(m.value(QStringLiteral("seqId")));
    QString status;
    if (isMe) {
        if (listIsTrue(m.value(QStringLiteral("sendFailed")))) {
            status = QStringLiteral("failed");
        } else if (seq == PENDING_SEQ_ID) {
            status = QStringLiteral("sending");
        } else if (!c.isGroup() && seq > 0 && seq <= c.peerReadSeqId()) {
            status = QStringLiteral("read");
        } else {
            status = QStringLiteral("sent");
        }
    }
    const auto firstUnread = c.firstUnreadAfterSeqIdValue();
    return {
        {QStringLiteral("sendStatus"), status},
        {QStringLiteral("readCount"), c.isGroup() ? groupReadCount(m, c.groupReadMarks(), c.myUserIdText()) : 0},
        {QStringLiteral("highlighted"),
         !c.highlightedMessageId().isEmpty() && listText(m.value(QStringLiteral("id"))) == c.highlightedMessageId()},
        {QStringLiteral("dayHeader"), dayHeaderText(messages, index, Clock::instance().nowMs())},
        {QStringLiteral("newMessagesDivider"),
         showsNewMessagesDivider(messages, index,
                                 firstUnread.isValid() ? std::optional<qint64>(firstUnread.toLongLong()) : std::nullopt)},
    };
}

void ChatMessageListModel::setRowDecorator(RowDecorator decorator) {
    decorator_ = std::move(decorator);
    redecorate();
}

void ChatMessageListModel::redecorate() {
    updateRows([](const QVariantMap&) { return true; });
}

void ChatMessageListModel::redecorateWhere(const std::function<bool(const QVariantMap& message)>& pick) {
    updateRows(pick);
}

void ChatMessageListModel::update() { updateRows({}); }

void ChatMessageListModel::onListChanged() {
    // A rebuild announces the new list's revision before its state change,
    // and the rows made on that change are already of this revision.
    if (controller_ && controller_->revision() == builtRevision_) {
        return;
    }
    update();
}

QVariantMap ChatMessageListModel::decorate(const Row& row) {
    if (!decorator_) {
        return {};
    }
    ++decorations_;
    return decorator_(row.message, row.derived);
}

void ChatMessageListModel::updateRows(const std::function<bool(const QVariantMap& message)>& redecorating) {
    QVariantList messages = controller_ && !controller_->isDisposed() ? controller_->messageList() : QVariantList();
    builtRevision_ = controller_ ? controller_->revision() : -1;
    // Keys of the new list, made unique (two unconfirmed copies of one
    // message may coexist for a moment).
    QList<Row> next;
    next.reserve(messages.size());
    QSet<QString> keys;
    for (int i = 0; i < messages.size(); ++i) {
        const QVariantMap m = messages.at(i).toMap();
        QString key = listText(m.value(QStringLiteral("clientMessageId")));
        if (key.isEmpty()) {
            key = listText(m.value(QStringLiteral("id")));
        }
        QString unique = key;
        for (int n = 2; keys.contains(unique); ++n) {
            unique = key + QLatin1Char('#') + QString::number(n);
        }
        keys.insert(unique);
        next.append({unique, m, derive(messages, i), {}});
    }
    // The decorated map of a row whose inputs did not change is kept.
    QHash<QString, qsizetype> previous;
    previous.reserve(rows_.size());
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        previous.insert(rows_.at(i).key, i);
    }
    for (Row& row : next) {
        const auto old = previous.constFind(row.key);
        const Row* was = old == previous.cend() ? nullptr : &rows_.at(*old);
        const bool forced = redecorating && redecorating(row.message);
        if (!forced && was && was->message == row.message && was->derived == row.derived) {
            row.decorated = was->decorated;
        } else {
            row.decorated = decorate(row);
        }
    }
    const int before = static_cast<int>(rows_.size());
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
            if (rows_.at(i).message != want.message || rows_.at(i).derived != want.derived ||
                rows_.at(i).decorated != want.decorated) {
                rows_[i] = want;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        int found = -1;
        for (int j = i + 1; j < rows_.size(); ++j) {
            if (rows_.at(j).key == want.key) {
                found = j;
                break;
            }
        }
        if (found >= 0) {
            beginMoveRows({}, found, found, {}, i);
            rows_.move(found, i);
            endMoveRows();
            rows_[i] = want;
            Q_EMIT dataChanged(index(i), index(i));
        } else {
            beginInsertRows({}, i, i);
            rows_.insert(i, want);
            endInsertRows();
        }
    }
    if (rows_.size() != before) {
        Q_EMIT countChanged();
    }
}

}  // namespace qv
