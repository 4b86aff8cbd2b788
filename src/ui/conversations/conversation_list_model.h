#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <utility>

#include "im/content/content_types.h"
#include "im/conversations/conversation.h"

namespace qv::ui {

// The rows of the conversation list, one conversation record each, with one
// role per thing a tile shows. A new list is applied as removals, moves,
// insertions and changes matched by conversation id, never as a reset, so
// the view keeps its scroll position and delegates; a changed row names the
// roles whose values changed.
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

    void setItems(const ConversationList& items);
    const ConversationList& items() const { return items_; }
    // A meeting became known as ended: rows whose newest message is a
    // meeting invitation read their preview again.
    void refreshMeetingPreviews();

    // What the previews of meeting invitations know of the meetings, handed
    // by the page once it has its services (null: no meeting known ended).
    void attach(std::shared_ptr<MeetingStates> meetings);

    // The texts a tile shows (exposed for tests).
    static QString previewOf(const Conversation& item, MeetingStates& meetings);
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
    void moveAndInsertRows(const ConversationList& next, const QStringList& nextIds, const RowTargets& targetOf);
    void takeContents(const ConversationList& next);
    // The roles whose values differ between two states of one row.
    static QList<int> changedRoles(const Conversation& before, const Conversation& after);

    // The list's records, shared with the list that was set.
    ConversationList items_;
    // The id of each row, kept beside items_ for the diff.
    QStringList ids_;
    std::shared_ptr<MeetingStates> meetings_ = std::make_shared<NoMeetingStates>();
};

}  // namespace qv::ui
