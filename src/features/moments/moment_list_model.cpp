/*
 * Holds the posts of a page as list rows and works out what a card shows for one of them. A new
 * list comes in through setItems, which compares it with the rows held, first by id and then by
 * content, and announces the differences. data() builds the view map anew at each read from the
 * post, the signed-in user's id and the author's remark, so a change of one of the three has to be
 * followed by dataChanged for MomentRole. Remarks are requested after a change of list or user and
 * come back through remarkKnown.
 */
#include "features/moments/moment_list_model.h"

#include <QDateTime>
#include <algorithm>
#include <QUrl>

#include "media/sender_url_policy.h"
#include "protocol/moments_wire.h"

namespace qv {
namespace {

// Field by field, every field a card shows (of a place, whether there is
// one and its name): every page that arrives is compared against every row
// held, and building two maps a row made that grow with the feed.
bool sameMedia(const MomentMedia& a, const MomentMedia& b) {
    return a.url == b.url && a.type == b.type && a.sortOrder == b.sortOrder && a.thumbnailUrl == b.thumbnailUrl;
}

bool sameLike(const MomentLike& a, const MomentLike& b) {
    return a.id == b.id && a.userId == b.userId && a.userDisplayName == b.userDisplayName && a.createdAt == b.createdAt;
}

bool sameComment(const MomentComment& a, const MomentComment& b) {
    return a.id == b.id && a.userId == b.userId && a.userDisplayName == b.userDisplayName &&
           a.replyToUserId == b.replyToUserId && a.replyToUserDisplayName == b.replyToUserDisplayName &&
           a.content == b.content && a.createdAt == b.createdAt;
}

template <typename T, typename Same>
bool sameItems(const QList<T>& a, const QList<T>& b, Same same) {
    // The form of std::equal with both ends also compares the lengths, so a list with one more
    // like at its end is not the same.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same);
}

// Decides whether setItems replaces a held row. A field newly shown on the card has to be compared
// here too, or a change of that field alone keeps the old record and gives no dataChanged.
bool sameRecord(const Moment& a, const Moment& b) {
    return a.id == b.id && a.userId == b.userId && a.userAvatarUrl == b.userAvatarUrl &&
           a.userDisplayName == b.userDisplayName && a.content == b.content && a.visibilityType == b.visibilityType &&
           a.createdAt == b.createdAt && a.location.has_value() == b.location.has_value() &&
           (!a.location || a.location->name == b.location->name) && sameItems(a.medias, b.medias, sameMedia) &&
           sameItems(a.likes, b.likes, sameLike) && sameItems(a.comments, b.comments, sameComment);
}

}  // namespace

// Takes milliseconds since the epoch. Month and day go without leading zeros, hours and minutes
// with them; 0 read in UTC gives "1-1 00:00".
QString formatMomentTime(qint64 createdAt) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(createdAt).toLocalTime();
    return QStringLiteral("%1-%2 %3")
        .arg(t.date().month())
        .arg(t.date().day())
        .arg(t.toString(QStringLiteral("HH:mm")));
}

bool isHttpImageUrl(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (!t.startsWith(QLatin1String("http://")) && !t.startsWith(QLatin1String("https://"))) return false;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString path = url.path();
    for (const char* ext : {".jpg", ".jpeg", ".png", ".gif", ".webp"}) {
        if (path.endsWith(QLatin1String(ext))) return true;
    }
    return false;
}

QString loadableMediaUrl(const QString& url) {
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    // An empty or malformed text makes an invalid QUrl and takes the same way out as a refused
    // one: an empty string.
    return u.isValid() && SenderUrlPolicy::instance().allows(u) ? u.toString(QUrl::FullyEncoded) : QString();
}

// Goes line by line: "hi", a picture link, a blank line and "bye" give the link as imageUrl and
// "hi\nbye" as text. A comment that is only a link leaves text unset.
CommentParts splitCommentContent(const QString& content) {
    CommentParts parts;
    QStringList kept;
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (isHttpImageUrl(trimmed)) {
            parts.imageUrl = trimmed;  // the last picture link wins
        } else if (!trimmed.isEmpty()) {
            // The untrimmed line is kept, so an indent survives.
            kept.append(line);
        }
    }
    if (!kept.isEmpty()) parts.text = kept.join(QLatin1Char('\n'));
    return parts;
}

QVariantMap momentViewMap(const Moment& m, const QString& currentUserId, const QString& authorRemark) {
    // Without a signed-in user nothing is own; comparing ids alone would match a post whose userId
    // is empty too.
    const bool own = !currentUserId.isEmpty() && m.userId == currentUserId;
    QVariantList medias;
    QVariantList pictureUrls;
    for (const MomentMedia& media : m.medias) {
        const bool video = media.type == QLatin1String("VIDEO");
        // A video without a thumbnail falls back to its own address for the tile.
        const QString tile =
            video && media.thumbnailUrl && !media.thumbnailUrl->isEmpty() ? *media.thumbnailUrl : media.url;
        // pictureIndex is the place this picture is about to take in pictureUrls: picture, video,
        // picture give 0, -1, 1.
        medias.append(QVariantMap{{QStringLiteral("url"), loadableMediaUrl(media.url)},
                                  {QStringLiteral("tileUrl"), loadableMediaUrl(tile)},
                                  {QStringLiteral("video"), video},
                                  {QStringLiteral("pictureIndex"), video ? -1 : int(pictureUrls.size())}});
        // Appended even if the address came out empty, since leaving it out would shift the
        // pictureIndex of the pictures after it.
        if (!video) pictureUrls.append(loadableMediaUrl(media.url));
    }
    QStringList likers;
    bool likedByMe = false;
    for (const MomentLike& like : m.likes) {
        likers.append(like.userDisplayName);
        likedByMe = likedByMe || (!currentUserId.isEmpty() && like.userId == currentUserId);
    }
    QVariantList comments;
    for (const MomentComment& c : m.comments) {
        const CommentParts parts = splitCommentContent(c.content);
        // A reply without a name shows "Unknown", while a name without a replyToUserId is dropped.
        // A comment can be deleted by its writer and by the author of the post.
        comments.append(
            QVariantMap{{QStringLiteral("id"), c.id},
                        {QStringLiteral("userId"), c.userId},
                        {QStringLiteral("userDisplayName"), c.userDisplayName},
                        {QStringLiteral("replyToUserId"), c.replyToUserId.value_or(QString())},
                        {QStringLiteral("replyToUserDisplayName"),
                         c.replyToUserId ? c.replyToUserDisplayName.value_or(QStringLiteral("Unknown")) : QString()},
                        {QStringLiteral("text"), parts.text.value_or(QString())},
                        {QStringLiteral("imageUrl"), loadableMediaUrl(parts.imageUrl.value_or(QString()))},
                        {QStringLiteral("canDelete"), !currentUserId.isEmpty() && (c.userId == currentUserId || own)}});
    }
    return {{QStringLiteral("id"), m.id},
            {QStringLiteral("userId"), m.userId},
            {QStringLiteral("userDisplayName"), m.userDisplayName},
            {QStringLiteral("authorName"), authorRemark.isEmpty() ? m.userDisplayName : authorRemark},
            {QStringLiteral("userAvatarUrl"), loadableMediaUrl(m.userAvatarUrl)},
            {QStringLiteral("content"), m.content},
            {QStringLiteral("locationName"), m.location ? m.location->name : QString()},
            {QStringLiteral("hasLocation"), m.location.has_value()},
            {QStringLiteral("own"), own},
            {QStringLiteral("privateMark"), own && moments_wire::isPrivatePost(m.visibilityType)},
            {QStringLiteral("timeText"), formatMomentTime(m.createdAt)},
            {QStringLiteral("medias"), medias},
            {QStringLiteral("pictureUrls"), pictureUrls},
            {QStringLiteral("likeNames"), likers.join(QStringLiteral(", "))},
            {QStringLiteral("likedByMe"), likedByMe},
            {QStringLiteral("comments"), comments}};
}

// Keeps a reference to the remarks, which therefore have to outlive the model.
MomentListModel::MomentListModel(QObject* parent, MomentAuthorRemarks* remarks)
    : QAbstractListModel(parent), remarks_(remarks ? *remarks : MomentAuthorRemarks::instance()) {
    connect(&remarks_, &MomentAuthorRemarks::remarkKnown, this, &MomentListModel::remarkKnown);
}

void MomentListModel::askRemarks() {
    // One request per row: an author with three posts is asked for three times.
    for (const Moment& m : items_) remarks_.request(m.userId);
}

// Goes through all rows without stopping at the first match, as one author may have several posts.
void MomentListModel::remarkKnown(const QString& authorId) {
    for (int i = 0; i < items_.size(); ++i) {
        if (items_.at(i).userId == authorId) Q_EMIT dataChanged(index(i), index(i), {MomentRole});
    }
}

// A flat list: rows have no children, so a valid parent counts 0.
int MomentListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant MomentListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) return {};
    const Moment& m = items_.at(index.row());
    if (role == IdRole) return m.id;
    if (role == MomentRole) return momentViewMap(m, currentUserId_, remarks_.remark(m.userId));
    return {};
}

QHash<int, QByteArray> MomentListModel::roleNames() const { return {{MomentRole, "moment"}, {IdRole, "momentId"}}; }

// The id and the remarks' owner are set before dataChanged, because a view may call data() from
// within the signal. The requests come last, under the new owner. An empty id is not passed on as
// an owner.
void MomentListModel::setCurrentUserId(const QString& id) {
    if (id == currentUserId_) return;
    currentUserId_ = id;
    if (!id.isEmpty()) remarks_.setOwner(id);
    if (!items_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(items_.size()) - 1), {MomentRole});
    askRemarks();
}

// Keeps the rows before i equal in id and order to the target's first i posts. Held A B C D and
// target X A C: X is inserted, A stays, B is removed to bring C up, and D goes at the end. A post
// that moved is removed and inserted, not moved.
void MomentListModel::setItems(const QList<Moment>& target) {
    const int before = int(items_.size());
    int i = 0;
    for (; i < target.size(); ++i) {
        const Moment& want = target.at(i);
        if (i < items_.size() && items_.at(i).id == want.id) {
            if (!sameRecord(items_.at(i), want)) {
                items_[i] = want;
                Q_EMIT dataChanged(index(i), index(i), {MomentRole});
            }
            continue;
        }
        // A row further down with this id: the rows between went away.
        int later = -1;
        for (int j = i + 1; j < items_.size(); ++j) {
            if (items_.at(j).id == want.id) {
                later = j;
                break;
            }
        }
        if (later >= 0) {
            // Qt takes the last row inclusive, while erase takes the end exclusive: with i = 2 and
            // later = 3 both mean row 2.
            beginRemoveRows(QModelIndex(), i, later - 1);
            items_.erase(items_.begin() + i, items_.begin() + later);
            endRemoveRows();
            // The wanted post has moved up to i and may itself have changed.
            if (!sameRecord(items_.at(i), want)) {
                items_[i] = want;
                Q_EMIT dataChanged(index(i), index(i), {MomentRole});
            }
        } else {
            beginInsertRows(QModelIndex(), i, i);
            items_.insert(i, want);
            endInsertRows();
        }
    }
    // What lies past the target's length matched nothing in it.
    if (items_.size() > target.size()) {
        beginRemoveRows(QModelIndex(), int(target.size()), int(items_.size()) - 1);
        items_.erase(items_.begin() + target.size(), items_.end());
        endRemoveRows();
    }
    // Compares the sizes before and after, so one post exchanged for another gives no
    // countChanged.
    if (before != items_.size()) Q_EMIT countChanged();
    askRemarks();
}

}  // namespace qv
