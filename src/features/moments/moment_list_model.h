#pragma once

#include <QAbstractListModel>
#include <QList>

#include "features/moments/moment_author_remarks.h"
#include "features/moments/moment_records.h"

namespace qv {

// The posts of a moments page, in the order shown. Updates are applied as
// an id-keyed diff (rows inserted, removed or changed), so delegates keep
// their state (an open text, the card's menu) across a like or a reload.
// Role "moment" is the post's view map (see MomentView).
class MomentListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { MomentRole = Qt::UserRole + 1, IdRole };

    // Author names come with the remark the signed-in user gave them, read
    // from `remarks` (the process-wide cache unless a test gives another).
    explicit MomentListModel(QObject* parent = nullptr, MomentAuthorRemarks* remarks = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(items_.size()); }
    const QList<Moment>& items() const { return items_; }
    void setItems(const QList<Moment>& items);
    // Whose view maps are built: the signed-in user decides own posts.
    void setCurrentUserId(const QString& id);

Q_SIGNALS:
    void countChanged();

private:
    void askRemarks();
    void remarkKnown(const QString& authorId);

    MomentAuthorRemarks& remarks_;
    QList<Moment> items_;
    QString currentUserId_;
};

// The map a card shows for one post: display texts computed once here, so
// that the card holds no rule of its own. "authorName" is the remark when
// one is given, else the author's display name.
QVariantMap momentViewMap(const Moment& moment, const QString& currentUserId, const QString& authorRemark = QString());

// "3-7 09:05" in local time.
QString formatMomentTime(qint64 createdAt);

// A comment's picture link and its text; either may be absent.
struct CommentParts {
    std::optional<QString> imageUrl;
    std::optional<QString> text;
};
CommentParts splitCommentContent(const QString& content);
bool isHttpImageUrl(const QString& text);
// A picture address another user chose, as the card may load it: https to
// a public host or the configured server's own origins (the sender URL
// policy); anything else loads nothing.
QString loadableMediaUrl(const QString& url);

}  // namespace qv
