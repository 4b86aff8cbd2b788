#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <utility>

#include "im/conversations/conversation_item.h"

namespace qv::ui {

// The rows of the conversation list. A new list is applied as removals,
// moves, insertions and changes matched by conversation id, never as a
// reset, so the view keeps its scroll position and delegates.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the list page state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        ConversationIdRole = Qt::UserRole + 1,
        TitleRole,
        PreviewRole,
        TimeLabelRole,
        UnreadCountRole,
        UnreadTextRole,
        MutedRole,
        PinnedRole,
        MentionRole,
        DraftRole,
        AvatarUrlRole,
        IsGroupRole,
    };

    explicit ConversationListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(items_.size()); }

    void setItems(const QList<ConversationItem>& items);
    const QList<ConversationItem>& items() const { return items_; }
    Q_INVOKABLE QVariantMap get(int row) const;
    // A meeting became known as ended: rows whose newest message is a
    // meeting invitation read their preview again.
    void refreshMeetingPreviews();

    // The texts a tile shows (exposed for tests).
    static QString previewOf(const ConversationItem& item);
    // time in milliseconds or, below 10^12, in seconds since the epoch.
    static QString timeLabelOf(qint64 time, qint64 nowMs);
    static QString unreadText(qint64 count) { return count > 99 ? QStringLiteral("99+") : QString::number(count); }

Q_SIGNALS:
    void countChanged();

private:
    // Per (id, occurrence) of the new list: its row there.
    using RowTargets = QHash<std::pair<QString, int>, int>;
    // The steps of setItems after the first load, in this order.
    void removeRowsNotIn(const RowTargets& targetOf);
    void moveAndInsertRows(const QList<ConversationItem>& next, const QStringList& nextIds, const RowTargets& targetOf);
    void takeContents(const QList<ConversationItem>& next);

    QList<ConversationItem> items_;
    // The id of each row, kept beside items_ so the diff compares texts
    // instead of reading every item's map.
    QStringList ids_;
};

}  // namespace qv::ui
