#pragma once

#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace qv {

class ImDatabase;

// Table moments_cache: the last moments page, shown before the network
// answers. Moments travel in their map form {id, userId, userDisplayName,
// userAvatarUrl, content, visibilityType, createdAt, medias, likes,
// comments}; the media, like and comment items are stored as the moments
// feed gives them, as JSON arrays.
class MomentCacheDao {
public:
    explicit MomentCacheDao(ImDatabase& database) : db_(database) {}

    // Inserts or replaces one row per moment; with replaceAll the cache
    // holds exactly the given moments afterwards (an empty list empties it).
    // One transaction: a failure leaves the cache as it was.
    QCoro::Task<void> saveMoments(QVariantList moments, bool replaceAll = false);
    // The 30 newest rows in map form, newest first. Fails when a row's JSON
    // columns are not valid JSON arrays.
    QCoro::Task<QVariantList> getCachedMoments();

    // A moments_cache row in map form; throws std::runtime_error when a
    // JSON column is not a valid JSON array.
    static QVariantMap momentFromRow(const QVariantMap& row);

private:
    ImDatabase& db_;
};

}  // namespace qv
