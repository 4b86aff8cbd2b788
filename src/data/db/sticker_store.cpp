/*
 * Turns sticker maps into rows of the stickers table and back, each operation wrapped as a job
 * that receives the SqliteConnection and is awaited through the handle's run. Values are converted
 * before the job is handed over, so the job itself only executes SQL with its own copies.
 */
#include "data/db/sticker_store.h"

#include "core/base/clock.h"
#include "core/sdk/payload_readers.h"
#include "data/db/row_values.h"

namespace qv {

using db::SqliteConnection;

QCoro::Task<void> upsertStickerRow(std::shared_ptr<db::DbHandle> database, QVariantMap sticker) {
    const QVariant createdAt = db::pickValue(sticker, "createdAt", "created_at");
    // The order must match the column list of the INSERT below, since values bind to its
    // placeholders by position.
    const QVariantList values{
        toStringOrEmpty(sticker.value(QStringLiteral("id"))),
        toStringOrEmpty(db::pickValue(sticker, "originalUrl", "original_url")),
        db::pickValue(sticker, "localPath", "local_path"),
        db::flagValue(db::pickValue(sticker, "isFavorite", "is_favorite")),
        toIntOr(db::pickValue(sticker, "sortOrder", "sort_order")),
        toIntOr(createdAt, Clock::instance().nowMs()),
    };
    auto job = [values](SqliteConnection& c) {
        // A row with the same id is replaced whole: created_at becomes the current time if the map
        // carries none.
        c.execute(QStringLiteral("INSERT OR REPLACE INTO stickers (id, original_url, local_path, "
                                 "is_favorite, sort_order, "
                                 "created_at) VALUES (?, ?, ?, ?, ?, ?)"),
                  values);
    };
    co_await database->run(std::move(job));
}

QCoro::Task<void> deleteStickerRow(std::shared_ptr<db::DbHandle> database, QString stickerId) {
    auto job = [stickerId](SqliteConnection& c) {
        c.execute(QStringLiteral("DELETE FROM stickers WHERE id = ?"), {stickerId});
    };
    co_await database->run(std::move(job));
}

QCoro::Task<QVariantList> loadFavoriteStickerRows(std::shared_ptr<db::DbHandle> database) {
    auto job = [](SqliteConnection& c) {
        // Rows come back keyed by snake_case column names, which upsertStickerRow also accepts.
        return c.query(
            QStringLiteral("SELECT * FROM stickers WHERE is_favorite = 1 ORDER BY sort_order DESC, "
                           "created_at DESC"));
    };
    co_return co_await database->run(std::move(job));
}

}  // namespace qv
