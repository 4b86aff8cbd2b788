#include "features/moments/moment_cache.h"

#include "data/db/im_database.h"

namespace qv {

QCoro::Task<QVariantList> StoreMomentCache::loadCachedMoments() { return db_.moments().getCachedMoments(); }

QCoro::Task<void> StoreMomentCache::saveMoments(QVariantList moments, bool replaceAll) {
    return db_.moments().saveMoments(std::move(moments), replaceAll);
}

}  // namespace qv
