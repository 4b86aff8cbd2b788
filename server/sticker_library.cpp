/*
 * Keeps favourite stickers as rows of one SQLite table and hands them out as JSON objects.
 * ensureSchema has to run first, because the other methods query that table. Outside this code a
 * sticker goes by "stk_" plus its row id; stickerItem writes that form and stickerRowId reads it
 * back. The queries for paging, counting and removing are limited to the given user.
 */
#include "sticker_library.h"

#include <QDateTime>

#include "server_database.h"

namespace qv::server {

// AUTOINCREMENT keeps SQLite from giving a removed row's id to a later one, so an old "stk_" id
// cannot come to mean another sticker. The index matches the filter and main sort of page().
void StickerLibrary::ensureSchema() {
    // Idempotent and kept out of the numbered account steps, like the
    // friend tables: it comes and goes with this library alone.
    db_.exec(
        "CREATE TABLE IF NOT EXISTS favourite_stickers ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user_id INTEGER NOT NULL,"
        " url TEXT NOT NULL,"
        " sort_order INTEGER NOT NULL,"
        " created_at INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS favourite_stickers_user ON favourite_stickers(user_id, sort_order);");
}

namespace {

// Reads columns by position: a SELECT used with it must list id, url, sort_order, created_at in
// that order, and be standing on a row.
QJsonObject stickerItem(const Statement& row) {
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("stk_%1").arg(row.columnInt(0))},
                       {QStringLiteral("originalUrl"), row.columnText(1)},
                       {QStringLiteral("sortOrder"), row.columnInt(2)},
                       {QStringLiteral("createdAt"), row.columnInt(3)}};
}

// "stk_12" gives 12; "12", "stk_", "stk_x" and "stk_0" give nothing.
std::optional<qint64> stickerRowId(const QString& stickerId) {
    if (!stickerId.startsWith(QLatin1String("stk_"))) return std::nullopt;
    bool ok = false;
    const qint64 id = stickerId.mid(4).toLongLong(&ok);
    return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

QJsonObject StickerLibrary::page(qint64 userId, int page, int limit) {
    Statement read = db_.prepare(
        "SELECT id, url, sort_order, created_at FROM favourite_stickers WHERE user_id = ?1"
        " ORDER BY sort_order DESC, id DESC LIMIT ?2 OFFSET ?3");
    // Pages count from 0, so page 2 with limit 50 skips 100 rows. Widening page first keeps the
    // product from overflowing int.
    read.bind(1, userId).bind(2, limit).bind(3, qint64(page) * limit);
    QJsonArray items;
    while (read.step()) {
        items.append(stickerItem(read));
    }
    // With 120 stickers and limit 50, page 1 has more (100 < 120) and page 2 does not (150 < 120
    // is false).
    const bool more = qint64(page + 1) * limit < count(userId);
    return QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("hasMore"), more}};
}

QJsonObject StickerLibrary::add(qint64 userId, const QString& url) {
    Statement top = db_.prepare("SELECT COALESCE(MAX(sort_order), 0) FROM favourite_stickers WHERE user_id = ?1");
    top.bind(1, userId);
    // COALESCE turns the null maximum of an empty library into 0, so the first sticker gets 1;
    // after a top of 7 the next gets 8.
    const qint64 order = top.step() ? top.columnInt(0) + 1 : 1;
    Statement write =
        db_.prepare("INSERT INTO favourite_stickers (user_id, url, sort_order, created_at) VALUES (?1, ?2, ?3, ?4)");
    write.bind(1, userId).bind(2, url).bind(3, order).bind(4, QDateTime::currentMSecsSinceEpoch());
    write.run();
    Statement read = db_.prepare("SELECT id, url, sort_order, created_at FROM favourite_stickers WHERE id = ?1");
    // The id has to be taken before another insert on this connection replaces it.
    read.bind(1, db_.lastInsertId());
    read.step();
    return stickerItem(read);
}

bool StickerLibrary::remove(qint64 userId, const QString& stickerId) {
    const auto id = stickerRowId(stickerId);
    if (!id) return false;
    // The user_id condition makes another user's sticker count as not found, so it stays and the
    // result is false.
    Statement drop = db_.prepare("DELETE FROM favourite_stickers WHERE id = ?1 AND user_id = ?2");
    drop.bind(1, *id).bind(2, userId);
    drop.run();
    return db_.changes() > 0;
}

int StickerLibrary::count(qint64 userId) {
    Statement read = db_.prepare("SELECT COUNT(*) FROM favourite_stickers WHERE user_id = ?1");
    read.bind(1, userId);
    return read.step() ? int(read.columnInt(0)) : 0;
}

}  // namespace qv::server
