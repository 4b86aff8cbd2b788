/*
 * Keeps the chat's messages as list rows and tells views of changes as narrowly as it can.
 * setMessages matches the new list to the old by row id and removes, moves, changes or inserts
 * single rows. The context setters rebuild the rows, and setRow announces only the roles that
 * differ. Built content is cached per message, so a context change need not build it again. Taps
 * and holds change nothing here: they are checked against the row and context and leave as
 * signals.
 */
#include "ui/messages/message_list_model.h"

#include <QSet>

#include "core/sdk/payload_readers.h"
#include "im/content/content_types.h"
#include "im/content/message_text.h"

namespace qv::ui {

MessageListModel::MessageListModel(QObject* parent) : QAbstractListModel(parent) {}

int MessageListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
    const Entry* e = entryAt(index.row());
    if (!e || !index.isValid()) return {};
    if (role == MessageIdRole) return e->id;
    return e->row.roleValue(role);
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
    QHash<int, QByteArray> names = MessageRowView::roleNames();
    names.insert(MessageIdRole, "messageId");
    return names;
}

const MessageListModel::Entry* MessageListModel::entryAt(int index) const {
    // The pointer leads into entries_ and must not be kept across a change of the list.
    return index >= 0 && index < entries_.size() ? &entries_[index] : nullptr;
}

QVariantMap MessageListModel::rowAt(int index) const {
    const Entry* e = entryAt(index);
    return e ? messageRowMap(e->row) : QVariantMap{};
}

int MessageListModel::indexOfId(const QString& messageId) const {
    for (int i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id == messageId) return i;
    }
    return -1;
}

// The cache answers only when the stored message equals the given one, so an edited message under
// the same id is built again and replaces its entry. Of the context only isGroup enters the build;
// any further dependency would need its own clearing of the cache.
MessageContentView MessageListModel::contentFor(const QString& id, const QVariantMap& message) {
    auto it = cache_.find(id);
    if (it != cache_.end() && it->message == message) {
        return it->view;
    }
    ++contentBuilds_;
    MessageContentView view = buildMessageContentView(message, context_.isGroup());
    cache_.insert(id, {message, view});
    return view;
}

MessageRowView MessageListModel::rowFor(const QString& id, const QVariantMap& message) {
    return buildMessageRow(message, contentFor(id, message), context_);
}

void MessageListModel::setRow(int i, const MessageRowView& row) {
    const QList<int> roles = MessageRowView::changedRoles(entries_[i].row, row);
    if (roles.isEmpty()) return;
    // Stored before the signal, because views read the new values through data() while handling
    // it.
    entries_[i].row = row;
    Q_EMIT dataChanged(index(i), index(i), roles);
}

void MessageListModel::setMessages(const QVariantList& messages) {
    QList<Entry> incoming;
    incoming.reserve(messages.size());
    QSet<QString> ids;
    for (const QVariant& value : messages) {
        const QVariantMap message = value.toMap();
        QString id = messageRowId(message);
        // A message without an id is named by its position: as the third row kept it becomes
        // "#row-2". Its identity therefore shifts when rows before it come or go.
        if (id.isEmpty()) id = QStringLiteral("#row-%1").arg(incoming.size());
        if (ids.contains(id)) continue;  // one row per message
        ids.insert(id);
        incoming.append({id, message, {}});
    }
    const int before = static_cast<int>(entries_.size());

    // Rows that left the list.
    for (int i = static_cast<int>(entries_.size()) - 1; i >= 0; --i) {
        if (!ids.contains(entries_[i].id)) {
            beginRemoveRows({}, i, i);
            entries_.removeAt(i);
            endRemoveRows();
        }
    }
    // Walk the new order: keep, move, change or insert.
    for (int i = 0; i < incoming.size(); ++i) {
        const Entry& wanted = incoming[i];
        if (i < entries_.size() && entries_[i].id == wanted.id) {
            // An equal message keeps its row as it is, since context changes refresh rows through
            // their own setters.
            if (entries_[i].message != wanted.message) {
                entries_[i].message = wanted.message;
                setRow(i, rowFor(wanted.id, wanted.message));
            }
            continue;
        }
        int from = -1;
        // Rows up to i are settled or known not to match, so the search starts after i.
        for (int j = i + 1; j < entries_.size(); ++j) {
            if (entries_[j].id == wanted.id) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            // The row moves upwards (from > i), so Qt's destination, the row to insert before, is
            // the same index that QList::move takes.
            beginMoveRows({}, from, from, {}, i);
            entries_.move(from, i);
            endMoveRows();
            if (entries_[i].message != wanted.message) {
                entries_[i].message = wanted.message;
                setRow(i, rowFor(wanted.id, wanted.message));
            }
        } else {
            beginInsertRows({}, i, i);
            entries_.insert(i, {wanted.id, wanted.message, rowFor(wanted.id, wanted.message)});
            endInsertRows();
        }
    }
    // Forget the content of messages that are gone.
    for (auto it = cache_.begin(); it != cache_.end();) {
        // erase returns the next iterator; advancing an erased one would be invalid.
        it = ids.contains(it.key()) ? std::next(it) : cache_.erase(it);
    }
    // Compares sizes only: one message replaced by another changes rows but not the count.
    if (before != entries_.size()) Q_EMIT countChanged();
}

void MessageListModel::rebuildRows() {
    for (int i = 0; i < entries_.size(); ++i) {
        setRow(i, rowFor(entries_[i].id, entries_[i].message));
    }
}

void MessageListModel::contextUpdated() {
    // Rows come first, so handlers of contextChanged find them up to date.
    rebuildRows();
    Q_EMIT contextChanged();
}

void MessageListModel::setConversation(const QVariantMap& conversation) {
    if (context_.conversation == conversation) return;
    // A temporary context answers isGroup for the new conversation before the current one is
    // overwritten.
    MessageRowContext next;
    next.conversation = conversation;
    const bool groupChanged = next.isGroup() != context_.isGroup();
    context_.conversation = conversation;
    // Has to happen before contextUpdated, whose rebuild would otherwise take the old content from
    // the cache.
    if (groupChanged) cache_.clear();  // recall texts depend on it
    contextUpdated();
}

void MessageListModel::setMyUserId(const QString& id) {
    if (context_.myUserId == id) return;
    context_.myUserId = id;
    contextUpdated();
}

void MessageListModel::setOwnAvatarUrl(const QString& url) {
    if (context_.ownAvatarUrl == url) return;
    context_.ownAvatarUrl = url;
    contextUpdated();
}

void MessageListModel::setPeerReadSeqId(qint64 seq) {
    if (context_.peerReadSeqId == seq) return;
    context_.peerReadSeqId = seq;
    contextUpdated();
}

void MessageListModel::setMultiSelectMode(bool on) {
    if (context_.multiSelectMode == on) return;
    context_.multiSelectMode = on;
    contextUpdated();
}

void MessageListModel::setSelectedIds(const QStringList& ids) {
    if (context_.selectedIds == ids) return;
    context_.selectedIds = ids;
    contextUpdated();
}

void MessageListModel::setHighlightedId(const QString& id) {
    if (context_.highlightedId == id) return;
    context_.highlightedId = id;
    contextUpdated();
}

// Has no equality check, unlike the other setters: contextChanged is emitted on each call, though
// unchanged rows stay silent.
void MessageListModel::setGroupReadCounts(const QVariantMap& counts) {
    context_.groupReadCounts = counts;
    contextUpdated();
}

// Notices do not react. In multi-select a tap toggles the row; otherwise only personal and group
// cards respond.
void MessageListModel::tapRow(int index) {
    const Entry* e = entryAt(index);
    if (!e || e->row.content.isNotice) return;
    if (context_.multiSelectMode) {
        Q_EMIT selectionToggled(e->id);
        return;
    }
    const int type = contentTypeOfMessage(e->message);
    if (type == MessageContentType::personalCard || type == MessageContentType::groupCard) {
        QString id;
        // The first non-empty spelling wins. If none is filled, the card is still requested, with
        // an empty id.
        for (const char* key : {"id", "_id", "messageId"}) {
            id = toStringOrEmpty(e->message.value(QLatin1String(key)));
            if (!id.isEmpty()) break;
        }
        Q_EMIT cardRequested(parseCardContent(e->message), id);
    }
}

void MessageListModel::requestMenu(int index, double x, double y) {
    const Entry* e = entryAt(index);
    if (!e || context_.multiSelectMode || e->row.content.isNotice) return;
    Q_EMIT menuRequested(e->message, x, y);
}

// The user's own avatar leads to the own profile without the group's friend rule. For others the
// rule applies in groups only, and a one-to-one chat passes an empty group id.
void MessageListModel::tapAvatar(int index) {
    const Entry* e = entryAt(index);
    if (!e || context_.multiSelectMode) return;
    if (isTrue(e->message.value(QStringLiteral("isMe")))) {
        if (!context_.myUserId.isEmpty()) Q_EMIT ownProfileRequested(context_.myUserId);
        return;
    }
    const QString senderId = toStringOrEmpty(e->message.value(QStringLiteral("senderId")));
    if (senderId.isEmpty()) return;
    const bool group = context_.isGroup();
    if (group && !canAddFriendFromGroup(isGroupOwner_, isGroupAdminOrOwner_, addFriendMode_)) {
        Q_EMIT toastRequested(QStringLiteral("该群不允许添加好友"));
        return;
    }
    Q_EMIT profileRequested(senderId,
                            group ? toStringOrEmpty(context_.conversation.value(QStringLiteral("id"))) : QString());
}

void MessageListModel::holdAvatar(int index) {
    const Entry* e = entryAt(index);
    if (!e || context_.multiSelectMode || !context_.isGroup() || isTrue(e->message.value(QStringLiteral("isMe")))) {
        return;
    }
    const QString senderId = toStringOrEmpty(e->message.value(QStringLiteral("senderId")));
    // Also catches the user's own message when its "isMe" is not set.
    if (senderId.isEmpty() || senderId == context_.myUserId) return;
    QString name = toStringOrEmpty(e->message.value(QStringLiteral("senderName"))).trimmed();
    // A name of spaces alone is empty after trimming, so the mention falls back to the id.
    if (name.isEmpty()) name = senderId;
    Q_EMIT mentionRequested(senderId, name);
}

// The result tells the caller whether the link was taken; a URL that isHttpUrl rejects emits
// nothing.
bool MessageListModel::openLink(const QString& url) {
    if (!isHttpUrl(url)) return false;
    Q_EMIT linkRequested(url);
    return true;
}

void MessageListModel::tapQuote(int index) {
    const Entry* e = entryAt(index);
    if (!e || context_.multiSelectMode) return;
    // Empty when the row has no quoted message to jump to.
    const QString id = e->row.content.replyMessageId;
    if (!id.isEmpty()) Q_EMIT jumpRequested(id);
}

void MessageListModel::tapCallRecord(int index) {
    const Entry* e = entryAt(index);
    // callType is passed on only when the content was marked as a valid call.
    if (!e || context_.multiSelectMode || !e->row.content.callValid) return;
    Q_EMIT callRequested(e->row.content.callType);
}

void MessageListModel::resend(const QString& clientMessageId) {
    // Without a client id there is nothing by which the receiver could find the message to send
    // again.
    if (!clientMessageId.isEmpty()) Q_EMIT resendRequested(clientMessageId);
}

}  // namespace qv::ui
