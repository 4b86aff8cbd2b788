#pragma once

#include <QAbstractListModel>
#include <QMap>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <optional>

#include "im/chat/chat_message_controller.h"
#include "im/content/message_row_view.h"

namespace qv {

// The rows of the chat page's reversed message list: row 0 is the newest
// message, at the bottom. Fed from a ChatMessageController by key
// (clientMessageId, else id): list changes become inserted, moved, removed
// and changed rows, never a reset, so scroll position and delegate state
// survive every update, also the acknowledgement of an own message.
//
// Roles (the delegate's names):
//   messageId, clientMessageId, message (the whole message as a map),
//   content (text), contentType, isMe, senderId, senderName, senderAvatar,
//   seqId, time, isRecalled,
//   sendStatus: "failed", "sending", "read" (one-to-one, read by the peer),
//     "sent" (own, confirmed) or "" (others' messages),
//   readCount: readers of an own group message (others in the read map at
//     or beyond its seq),
//   highlighted: the jump target being shown,
//   dayHeader: "今天", "昨天", "M月d日" or "yyyy年M月d日" above the first
//     message of a day, else "",
//   newMessagesDivider: the "以下为新消息" line sits above this row,
//   and one role per field of the MessageRowView that the view's row
//     decorator made of the message and the derived values above (named as
//     the fields; the view's isMe, senderName, clientMessageId and seqId are
//     the message's roles of those names). Without a decorator they hold
//     an empty view.
// Derived values are computed when the list or its context changes, once
// per row, never while the view reads them; a row's view is built again
// only when its message or its derived values changed, or when the view
// asks for it (redecorate). A changed row announces the roles whose values
// changed, so a delegate rebinds only what it shows anew.
class ChatMessageListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(qv::ChatMessageController* controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    enum Roles {
        MessageIdRole = Qt::UserRole + 1,
        ClientMessageIdRole,
        MessageRole,
        ContentRole,
        ContentTypeRole,
        IsMeRole,
        SenderIdRole,
        SenderNameRole,
        SenderAvatarRole,
        SeqIdRole,
        TimeRole,
        IsRecalledRole,
        SendStatusRole,
        ReadCountRole,
        HighlightedRole,
        DayHeaderRole,
        NewMessagesDividerRole,
    };
    static_assert(NewMessagesDividerRole < MessageRowView::firstRole);

    // What a row shows besides its message (the roles sendStatus,
    // readCount, highlighted, dayHeader, newMessagesDivider), from the list
    // around it and the controller's state.
    struct Derived {
        QString sendStatus;
        int readCount = 0;
        bool highlighted = false;
        QString dayHeader;
        bool newMessagesDivider = false;

        bool operator==(const Derived&) const = default;
    };

    // Builds what the view shows of one row from its message and its
    // derived values.
    using RowDecorator = std::function<MessageRowView(const ChatMessage& message, const Derived& derived)>;

    explicit ChatMessageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ChatMessageController* controller() const { return controller_; }
    void setController(ChatMessageController* controller);
    Q_INVOKABLE int indexOfSeq(qint64 seqId) const;
    Q_INVOKABLE int indexOfId(const QString& messageId) const;

    void setRowDecorator(RowDecorator decorator);
    // What the decorator reads besides message and derived values changed
    // (the page's selection, say): every row's view is built again, or only
    // those of the messages the test picks.
    void redecorate();
    void redecorateWhere(const std::function<bool(const ChatMessage& message)>& pick);
    // How many row views the decorator built (for the cache's tests).
    int decorations() const { return decorations_; }

    // The row rules, on a list newest first.
    static QString dayHeaderText(const ChatMessages& messages, int index, qint64 nowMs);
    static bool showsNewMessagesDivider(const ChatMessages& messages, int index,
                                        std::optional<qint64> firstUnreadAfter);
    static int groupReadCount(const ChatMessage& message, const QMap<QString, qint64>& readMap,
                              const QString& myUserId);

Q_SIGNALS:
    void countChanged();
    void controllerChanged();

private:
    struct Row {
        QString key;
        ChatMessage message;
        Derived derived;
        MessageRowView view;
    };

    void update();
    void onListChanged();
    void updateRows(const std::function<bool(const ChatMessage& message)>& redecorating);
    // Its steps: the rows of the controller's list under unique keys, their
    // views (kept where nothing they read changed), and the model's changes.
    QList<Row> keyedRows(const ChatMessages& messages, QSet<QString>& keys);
    void decorateRows(QList<Row>& next, const std::function<bool(const ChatMessage& message)>& redecorating);
    void applyRows(const QList<Row>& next, const QSet<QString>& keys);
    MessageRowView decorate(const Row& row);
    Derived derive(const ChatMessages& messages, int index) const;
    static QVariant roleValue(const Row& row, int role);
    static QHash<int, QByteArray> messageRoleNames();
    static const QHash<int, QByteArray>& allRoleNames();
    static QList<int> changedRoles(const Row& was, const Row& now);

    QPointer<ChatMessageController> controller_;
    QList<Row> rows_;
    RowDecorator decorator_;
    int decorations_ = 0;
    int builtRevision_ = -1;  // the controller's list revision the rows were made from
};

}  // namespace qv
