/*
 * Awaits the database handle anew in each call and keeps none between calls, then passes it to the
 * matching row function. Nothing is caught here, so a failure reaches the caller.
 */
#include "media/sticker_storage.h"

#include "data/db/im_database.h"
#include "data/db/sticker_store.h"

namespace qv {

QCoro::Task<QVariantList> StoreStickerStorage::loadFavoriteStickers() {
    auto handle = co_await db_.getDatabase();
    co_return co_await loadFavoriteStickerRows(handle);
}

QCoro::Task<void> StoreStickerStorage::upsertSticker(QVariantMap sticker) {
    auto handle = co_await db_.getDatabase();
    co_await upsertStickerRow(handle, sticker);
}

QCoro::Task<void> StoreStickerStorage::deleteSticker(QString stickerId) {
    auto handle = co_await db_.getDatabase();
    co_await deleteStickerRow(handle, stickerId);
}

}  // namespace qv
