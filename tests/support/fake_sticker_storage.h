#pragma once

// A stickers table in memory: the rows by id, each change recorded.

#include <QMap>
#include <QStringList>

#include "media/sticker_storage.h"

namespace qv::test {

struct FakeStickerStorage : StickerStorage {
    // The rows by id; the favourites answer them in id order.
    QMap<QString, QVariantMap> rows;
    // "upsert <id>" and "delete <id>", in order.
    QStringList changes;

    QCoro::Task<QVariantList> loadFavoriteStickers() override {
        QVariantList out;
        for (const QVariantMap& row : rows) out.append(row);
        co_return out;
    }
    QCoro::Task<void> upsertSticker(QVariantMap sticker) override {
        const QString id = sticker.value(QStringLiteral("id")).toString();
        changes << QStringLiteral("upsert ") + id;
        rows.insert(id, sticker);
        co_return;
    }
    QCoro::Task<void> deleteSticker(QString stickerId) override {
        changes << QStringLiteral("delete ") + stickerId;
        rows.remove(stickerId);
        co_return;
    }
};

}  // namespace qv::test
