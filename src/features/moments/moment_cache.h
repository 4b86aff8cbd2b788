#pragma once

#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace qv {

class ImDatabase;

// The local cache of the feed. Moments travel in their map form {id,
// userId, userAvatarUrl, userDisplayName, content, visibilityType,
// createdAt, medias, likes, comments}, as the cache keeps them; the moments
// service reads and writes them with its own records.
class MomentCache {
public:
    virtual ~MomentCache() = default;
    // The newest cached moments, newest first.
    virtual QCoro::Task<QVariantList> loadCachedMoments() = 0;
    // With replaceAll the cache holds exactly the given moments afterwards.
    virtual QCoro::Task<void> saveMoments(QVariantList moments, bool replaceAll) = 0;
};

// The cache of a service that was given none (the process's service until
// the application attaches the store's, and tests that need no cache):
// holds nothing.
class NoMomentCache final : public MomentCache {
public:
    QCoro::Task<QVariantList> loadCachedMoments() override { co_return QVariantList(); }
    QCoro::Task<void> saveMoments(QVariantList, bool) override { co_return; }
};

// The cache table of whichever user's database is open at each call.
class StoreMomentCache final : public MomentCache {
public:
    explicit StoreMomentCache(ImDatabase& db) : db_(db) {}

    QCoro::Task<QVariantList> loadCachedMoments() override;
    QCoro::Task<void> saveMoments(QVariantList moments, bool replaceAll) override;

private:
    ImDatabase& db_;
};

}  // namespace qv
