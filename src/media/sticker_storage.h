#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace qv {

class ImDatabase;

// The stickers table the favourite library keeps its rows in.
class StickerStorage {
public:
    virtual ~StickerStorage() = default;
    // Favourite sticker rows, highest sort order first, then newest.
    virtual QCoro::Task<QVariantList> loadFavoriteStickers() = 0;
    virtual QCoro::Task<void> upsertSticker(QVariantMap sticker) = 0;
    virtual QCoro::Task<void> deleteSticker(QString stickerId) = 0;
};

// The table of a library that was given none (the process's own store until
// the application attaches the signed-in user's, and tests that keep no
// rows): no favourites, and changes that keep nothing.
class NoStickerStorage final : public StickerStorage {
public:
    QCoro::Task<QVariantList> loadFavoriteStickers() override { co_return QVariantList(); }
    QCoro::Task<void> upsertSticker(QVariantMap) override { co_return; }
    QCoro::Task<void> deleteSticker(QString) override { co_return; }
};

// The stickers table of whichever user's database is open at each call.
class StoreStickerStorage final : public StickerStorage {
public:
    explicit StoreStickerStorage(ImDatabase& db) : db_(db) {}

    QCoro::Task<QVariantList> loadFavoriteStickers() override;
    QCoro::Task<void> upsertSticker(QVariantMap sticker) override;
    QCoro::Task<void> deleteSticker(QString stickerId) override;

private:
    ImDatabase& db_;
};

}  // namespace qv
