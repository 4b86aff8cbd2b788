#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

#include "data/db/db_handle.h"

namespace qv {

// The sticker library (table stickers) on the signed-in user's open
// database (ImDatabase::getDatabase()).

// Inserts or replaces the row of a sticker map (camelCase keys, snake_case
// as second choice).
QCoro::Task<void> upsertStickerRow(std::shared_ptr<db::DbHandle> database, QVariantMap sticker);
QCoro::Task<void> deleteStickerRow(std::shared_ptr<db::DbHandle> database, QString stickerId);
// Favourites, highest sort order first, then newest.
QCoro::Task<QVariantList> loadFavoriteStickerRows(std::shared_ptr<db::DbHandle> database);

}  // namespace qv
