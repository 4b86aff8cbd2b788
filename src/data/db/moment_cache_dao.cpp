/*
 * Converts moment maps to moments_cache rows and back. Saving first flattens the maps into
 * positional value lists, then hands the database a single job that writes them in one
 * transaction. Reading fetches the raw rows in a job and decodes them once it has returned. Nested
 * lists cross as JSON text, and both directions use the same default for a missing visibility.
 */
#include "data/db/moment_cache_dao.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/sdk/payload_readers.h"
#include "data/db/im_database.h"
#include "data/db/row_values.h"

namespace qv {

using db::SqliteConnection;
using db::SqliteTransaction;

namespace {

// A NULL column reads as an empty list, but an empty string is not valid JSON and throws, as does
// valid JSON of another shape such as {"a":1}. The column name goes into the error text.
QVariantList decodeArray(const QVariant& column, const char* name) {
    const QByteArray text = column.isNull() ? QByteArray("[]") : column.toString().toUtf8();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        throw std::runtime_error(std::string("moments_cache.") + name + " is not a JSON array");
    }
    return doc.array().toVariantList();
}

// A missing key or a value of another type becomes an empty list, so the column gets an array that
// decodeArray accepts.
QString listJson(const QVariant& value) {
    return db::toJsonText(value.typeId() == QMetaType::QVariantList ? value : QVariant(QVariantList()));
}

}  // namespace

QVariantMap MomentCacheDao::momentFromRow(const QVariantMap& row) {
    auto text = [&row](const char* column) { return toStringOrEmpty(row.value(QLatin1String(column))); };
    const QVariant visibility = row.value(QStringLiteral("visibility_type"));
    return {
        {QStringLiteral("id"), row.value(QStringLiteral("id"))},
        {QStringLiteral("userId"), row.value(QStringLiteral("user_id"))},
        {QStringLiteral("userAvatarUrl"), text("user_avatar_url")},
        {QStringLiteral("userDisplayName"), text("user_display_name")},
        {QStringLiteral("content"), text("content")},
        {QStringLiteral("visibilityType"), visibility.isNull() ? QStringLiteral("PUBLIC") : visibility.toString()},
        {QStringLiteral("createdAt"), toIntOr(row.value(QStringLiteral("created_at")))},
        {QStringLiteral("medias"), decodeArray(row.value(QStringLiteral("medias_json")), "medias_json")},
        {QStringLiteral("likes"), decodeArray(row.value(QStringLiteral("likes_json")), "likes_json")},
        {QStringLiteral("comments"), decodeArray(row.value(QStringLiteral("comments_json")), "comments_json")},
    };
}

QCoro::Task<void> MomentCacheDao::saveMoments(QVariantList moments, bool replaceAll) {
    // An empty list with replaceAll must go on, because the delete below is what empties the
    // cache.
    if (moments.isEmpty() && !replaceAll) {
        co_return;
    }
    auto db = co_await db_.getDatabase();
    // Taken once, so the whole batch shares one cached_at.
    const qint64 now = Clock::instance().nowMs();
    QList<QVariantList> rows;
    for (const QVariant& item : moments) {
        const QVariantMap m = item.toMap();
        const QVariant visibility = m.value(QStringLiteral("visibilityType"));
        // Binding is by position: these eleven values must keep the order of the INSERT's column
        // list below.
        rows.append({toStringOrEmpty(m.value(QStringLiteral("id"))), toStringOrEmpty(m.value(QStringLiteral("userId"))),
                     db::textOrNull(m.value(QStringLiteral("userDisplayName"))),
                     db::textOrNull(m.value(QStringLiteral("userAvatarUrl"))),
                     toStringOrEmpty(m.value(QStringLiteral("content"))), listJson(m.value(QStringLiteral("medias"))),
                     listJson(m.value(QStringLiteral("likes"))), listJson(m.value(QStringLiteral("comments"))),
                     isNullValue(visibility) ? QStringLiteral("PUBLIC") : toStringOrEmpty(visibility),
                     toIntOr(m.value(QStringLiteral("createdAt"))), now});
    }
    auto job = [rows, replaceAll](SqliteConnection& c) {
        SqliteTransaction tx(c);
        if (replaceAll) {
            c.execute(QStringLiteral("DELETE FROM moments_cache"));
        }
        auto insert =
            c.prepare(QStringLiteral("INSERT OR REPLACE INTO moments_cache (id, user_id, "
                                     "user_display_name, user_avatar_url, content, medias_json, "
                                     "likes_json, comments_json, visibility_type, created_at, "
                                     "cached_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariantList& values : rows) {
            insert.bindAll(values);
            insert.exec();
            // SQLite refuses new bindings on a stepped statement until it is reset.
            insert.reset();
        }
        // An exception above skips this, so the delete and the inserts stand or fall together.
        tx.commit();
    };
    co_await db->run(std::move(job));
}

QCoro::Task<QVariantList> MomentCacheDao::getCachedMoments() {
    auto db = co_await db_.getDatabase();
    auto job = [](SqliteConnection& c) {
        // Saves without replaceAll do not trim the table, so it can outgrow the page: of 45 rows,
        // the 15 oldest are not returned.
        return c.query(QStringLiteral("SELECT * FROM moments_cache ORDER BY created_at DESC LIMIT 30"));
    };
    const QVariantList rows = co_await db->run(std::move(job));
    QVariantList out;
    out.reserve(rows.size());
    // One undecodable row throws out of the loop and fails the whole read.
    for (const QVariant& r : rows) {
        out.append(momentFromRow(r.toMap()));
    }
    co_return out;
}

}  // namespace qv
