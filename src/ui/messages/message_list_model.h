#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>

#include "ui/messages/message_row.h"

namespace qv::ui {

// The rows of a conversation's message list, newest first, as the chat
// page's list shows them. Fed by setMessages with ChatMessage maps; an
// id-keyed diff inserts, removes and changes rows (never a reset), so
// scroll position and delegate state survive every update.
//
// Roles: messageId, and one per field of the row's MessageRowView (named
// as the fields); rowAt gives a row as one map (messageRowMap).
// The content part of a row (bubble, runs, Markdown blocks) is computed once
// per message id and revision (the message map); context changes rebuild
// only the cheap rest.
//
// User actions arrive as invokables and leave as signals that the chat page
// connects: the context menu, profiles, mentions, cards, links, jumps, calls
// and resends.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap conversation READ conversation WRITE setConversation NOTIFY contextChanged)
    Q_PROPERTY(QString myUserId READ myUserId WRITE setMyUserId NOTIFY contextChanged)
    Q_PROPERTY(QString ownAvatarUrl READ ownAvatarUrl WRITE setOwnAvatarUrl NOTIFY contextChanged)
    Q_PROPERTY(qint64 peerReadSeqId READ peerReadSeqId WRITE setPeerReadSeqId NOTIFY contextChanged)
    Q_PROPERTY(bool multiSelectMode READ multiSelectMode WRITE setMultiSelectMode NOTIFY contextChanged)
    Q_PROPERTY(QStringList selectedIds READ selectedIds WRITE setSelectedIds NOTIFY contextChanged)
    Q_PROPERTY(QString highlightedId READ highlightedId WRITE setHighlightedId NOTIFY contextChanged)
    Q_PROPERTY(bool isGroupOwner MEMBER isGroupOwner_ NOTIFY contextChanged)
    Q_PROPERTY(bool isGroupAdminOrOwner MEMBER isGroupAdminOrOwner_ NOTIFY contextChanged)
    Q_PROPERTY(int addFriendMode MEMBER addFriendMode_ NOTIFY contextChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Roles { MessageIdRole = Qt::UserRole + 1 };

    explicit MessageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void setMessages(const QVariantList& messages);
    Q_INVOKABLE QVariantMap rowAt(int index) const;
    Q_INVOKABLE int indexOfId(const QString& messageId) const;
    // How many times a row's content part was built (for the cache's tests).
    int contentBuilds() const { return contentBuilds_; }

    QVariantMap conversation() const { return context_.conversation; }
    void setConversation(const QVariantMap& conversation);
    QString myUserId() const { return context_.myUserId; }
    void setMyUserId(const QString& id);
    QString ownAvatarUrl() const { return context_.ownAvatarUrl; }
    void setOwnAvatarUrl(const QString& url);
    qint64 peerReadSeqId() const { return context_.peerReadSeqId; }
    void setPeerReadSeqId(qint64 seq);
    bool multiSelectMode() const { return context_.multiSelectMode; }
    void setMultiSelectMode(bool on);
    QStringList selectedIds() const { return context_.selectedIds; }
    void setSelectedIds(const QStringList& ids);
    QString highlightedId() const { return context_.highlightedId; }
    void setHighlightedId(const QString& id);
    void setGroupReadCounts(const QVariantMap& counts);

    // Row gestures. Notice rows take none.
    Q_INVOKABLE void tapRow(int index);
    Q_INVOKABLE void requestMenu(int index, double x, double y);
    Q_INVOKABLE void tapAvatar(int index);
    Q_INVOKABLE void holdAvatar(int index);
    // Bubble taps.
    Q_INVOKABLE bool openLink(const QString& url);
    Q_INVOKABLE void tapQuote(int index);
    Q_INVOKABLE void tapCallRecord(int index);
    Q_INVOKABLE void resend(const QString& clientMessageId);

Q_SIGNALS:
    void contextChanged();
    void countChanged();
    void menuRequested(const QVariantMap& message, double x, double y);
    void selectionToggled(const QString& messageId);
    void cardRequested(const QVariantMap& card, const QString& messageId);
    void ownProfileRequested(const QString& userId);
    void profileRequested(const QString& userId, const QString& groupConversationId);
    void mentionRequested(const QString& userId, const QString& name);
    void linkRequested(const QString& url);
    void jumpRequested(const QString& messageId);
    void callRequested(int callType);
    void resendRequested(const QString& clientMessageId);
    void toastRequested(const QString& message);

private:
    struct Entry {
        QString id;
        QVariantMap message;
        MessageRowView row;
    };
    struct CachedContent {
        QVariantMap message;
        MessageContentView view;
    };

    MessageContentView contentFor(const QString& id, const QVariantMap& message);
    MessageRowView rowFor(const QString& id, const QVariantMap& message);
    // Puts the row's new view in, announcing the roles that changed.
    void setRow(int i, const MessageRowView& row);
    void rebuildRows();
    const Entry* entryAt(int index) const;
    void contextUpdated();

    QList<Entry> entries_;
    QHash<QString, CachedContent> cache_;
    MessageRowContext context_;
    bool isGroupOwner_ = false;
    bool isGroupAdminOrOwner_ = false;
    int addFriendMode_ = 1;
    int contentBuilds_ = 0;
};

}  // namespace qv::ui
