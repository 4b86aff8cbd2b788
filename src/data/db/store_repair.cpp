#include "data/db/store_repair.h"

#include "data/db/last_message_keeping.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>
#include <array>
#include <limits>
#include <utility>

#include "data/db/page_records.h"
#include "data/db/sqlite_connection.h"

namespace qv::db {

bool isDamageCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

namespace {

// The write-ahead log's checksum: pairs of 32-bit words in the byte order
// the log's magic number names.
void walChecksum(const uchar* data, qsizetype size, bool bigEndian, quint32& s1, quint32& s2) {
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const quint32 a = bigEndian ? qFromBigEndian<quint32>(data + i) : qFromLittleEndian<quint32>(data + i);
        const quint32 b = bigEndian ? qFromBigEndian<quint32>(data + i + 4) : qFromLittleEndian<quint32>(data + i + 4);
        s1 += a + s2;
        s2 += b + s1;
    }
}

std::optional<QString> walDamage(const QString& walPath) {
    QFile wal(walPath);
    if (!wal.exists() || wal.size() == 0) return std::nullopt;
    if (!wal.open(QIODevice::ReadOnly)) return std::nullopt;  // the engine reports what it cannot read
    const QByteArray header = wal.read(32);
    if (header.size() < 32) return QStringLiteral("write-ahead log header cut off");
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    const quint32 magic = qFromBigEndian<quint32>(h);
    if (magic != 0x377f0682 && magic != 0x377f0683) return QStringLiteral("write-ahead log header damaged");
    const bool bigEndian = (magic & 1) != 0;
    if (qFromBigEndian<quint32>(h + 4) != 3007000) return QStringLiteral("write-ahead log version unknown");
    const quint32 pageSize = qFromBigEndian<quint32>(h + 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) {
        return QStringLiteral("write-ahead log page size damaged");
    }
    quint32 s1 = 0;
    quint32 s2 = 0;
    walChecksum(h, 24, bigEndian, s1, s2);
    if (s1 != qFromBigEndian<quint32>(h + 24) || s2 != qFromBigEndian<quint32>(h + 28)) {
        return QStringLiteral("write-ahead log header checksum wrong");
    }
    // The first frame: a log that holds one whole frame but whose first
    // frame does not belong to it or does not check out holds nothing the
    // engine would use. (A torn last frame after a crash is normal, and the
    // engine drops it itself.)
    const QByteArray frame = wal.read(24 + qint64(pageSize));
    if (frame.size() < 24 + qsizetype(pageSize)) return std::nullopt;
    const auto* f = reinterpret_cast<const uchar*>(frame.constData());
    if (qFromBigEndian<quint32>(f + 8) != qFromBigEndian<quint32>(h + 16) ||
        qFromBigEndian<quint32>(f + 12) != qFromBigEndian<quint32>(h + 20)) {
        return QStringLiteral("write-ahead log first frame damaged");
    }
    walChecksum(f, 8, bigEndian, s1, s2);
    walChecksum(f + 24, pageSize, bigEndian, s1, s2);
    if (s1 != qFromBigEndian<quint32>(f + 16) || s2 != qFromBigEndian<quint32>(f + 20)) {
        return QStringLiteral("write-ahead log first frame checksum wrong");
    }
    return std::nullopt;
}

std::optional<QString> fileDamage(const QString& path) {
    QFile file(path);
    if (!file.exists() || file.size() == 0) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray header = file.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16))) {
        return QStringLiteral("database header damaged");
    }
    const auto* h = reinterpret_cast<const uchar*>(header.constData());
    quint32 pageSize = qFromBigEndian<quint16>(h + 16);
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0) return QStringLiteral("database page size damaged");
    // The page count in the header counts only when the header says it is
    // current (its change counter matches the "valid for" number).
    const quint32 pages = qFromBigEndian<quint32>(h + 28);
    if (pages != 0 && qFromBigEndian<quint32>(h + 24) == qFromBigEndian<quint32>(h + 92) &&
        file.size() < qint64(pages) * pageSize) {
        return QStringLiteral("database file cut off");
    }
    return std::nullopt;
}

QStringList columnsOf(SqliteConnection& c, const QString& schema, const QString& table) {
    QStringList names;
    const QVariantList rows = c.query(QStringLiteral("SELECT name FROM pragma_table_info(?, ?)"), {table, schema});
    for (const QVariant& row : rows) names.append(row.toMap().value(QStringLiteral("name")).toString());
    return names;
}

QString quoted(const QString& name) { return QLatin1Char('"') + QString(name).replace('"', "\"\"") + QLatin1Char('"'); }

// Copies the table's common columns; on a read error, row by row from both
// ends, keeping whatever could be read.
int copyTable(SqliteConnection& c, const QString& table, QStringList& failures) {
    QStringList common;
    const QStringList have = columnsOf(c, QStringLiteral("main"), table);
    QStringList old;
    try {
        old = columnsOf(c, QStringLiteral("damaged"), table);
    } catch (const std::exception& e) {
        failures.append(table + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return 0;
    }
    const QSet<QString> oldSet(old.begin(), old.end());
    for (const QString& name : have) {
        if (oldSet.contains(name)) common.append(quoted(name));
    }
    if (common.isEmpty()) return 0;
    const QString columns = common.join(QLatin1Char(','));
    const QString target = QStringLiteral("main.") + quoted(table);
    const QString source = QStringLiteral("damaged.") + quoted(table);
    try {
        SqliteTransaction tx(c, SqliteTransaction::Mode::immediate);
        const int n =
            c.execute(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) SELECT %2 FROM %3").arg(target, columns, source));
        tx.commit();
        return n;
    } catch (const std::exception& e) {
        failures.append(table + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    // Row by row, in chunks read apart from their writes: from the first row
    // up to the damage, then from the last row back down to it.
    QStringList marks;
    for (qsizetype i = 0; i < common.size(); ++i) marks.append(QStringLiteral("?"));
    const QString insertSql =
        QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)").arg(target, columns, marks.join(','));
    constexpr int kChunk = 500;
    int copied = 0;
    std::optional<qint64> lowest;   // the last rowid read going up
    std::optional<qint64> highest;  // the last rowid read going down
    for (const bool up : {true, false}) {
        for (bool more = true; more;) {
            QList<QVariantList> rows;
            more = false;
            try {
                const QString sql =
                    up ? QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ? ORDER BY rowid LIMIT %3")
                       : QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid < ? ORDER BY rowid DESC LIMIT %3");
                SqliteStatement read = c.prepare(sql.arg(columns, source).arg(kChunk));
                read.bind(1, up ? lowest.value_or(std::numeric_limits<qint64>::min())
                                : highest.value_or(std::numeric_limits<qint64>::max()));
                while (read.step()) {
                    const qint64 rowid = read.column(0).toLongLong();
                    if (!up && lowest && rowid <= *lowest) break;  // met the rows read going up
                    QVariantList values;
                    for (int i = 1; i < read.columnCount(); ++i) values.append(read.column(i));
                    rows.append(values);
                    (up ? lowest : highest) = rowid;
                }
                more = rows.size() == kChunk;
            } catch (const std::exception&) {
                // The damaged part ends this direction.
            }
            if (rows.isEmpty()) break;
            SqliteTransaction tx(c, SqliteTransaction::Mode::immediate);
            SqliteStatement insert = c.prepare(insertSql);
            for (const QVariantList& values : rows) {
                insert.reset();
                insert.bindAll(values);
                insert.exec();
                copied += c.changes();
            }
            tx.commit();
        }
    }
    return copied;
}

bool isTextValue(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool isIntValue(const QVariant& v) { return v.typeId() == QMetaType::LongLong; }
bool isTextOrNull(const QVariant& v) { return !v.isValid() || isTextValue(v); }
bool isIntOrNull(const QVariant& v) { return !v.isValid() || isIntValue(v); }

// The tables a page record can be told to belong to by the shape of its
// values alone (no other table of the store has these shapes), with the
// columns as the file has them: the columns a later version added come
// last, so an older file's rows are the first ones.
enum class PageRowKind { none, message, pendingMessage };

PageRowKind kindOfPageRow(const QVariantList& v) {
    // messages: id, conversation_id, sender_id, content, then five integers
    // (content_type .. created_at), then reply_to_json (added later).
    if ((v.size() == 9 || v.size() == 10) && isTextValue(v[0]) && !v[0].toString().isEmpty() && isTextValue(v[1]) &&
        isTextValue(v[2]) && isTextValue(v[3]) && isIntValue(v[4]) && isIntValue(v[5]) && isIntValue(v[6]) &&
        isIntValue(v[7]) && isIntValue(v[8]) && (v.size() == 9 || isTextOrNull(v[9]))) {
        return PageRowKind::message;
    }
    // pending_messages: client_message_id, conversation_id, content,
    // content_type, sent_at, retry_count, payload, then (added later)
    // send_status, sender_id, reply_to_json.
    if ((v.size() == 7 || v.size() == 10) && isTextValue(v[0]) && !v[0].toString().isEmpty() && isTextValue(v[1]) &&
        isTextValue(v[2]) && isIntOrNull(v[3]) && isIntValue(v[4]) && isIntOrNull(v[5]) && isTextValue(v[6]) &&
        (v.size() == 7 || (isIntOrNull(v[7]) && isTextOrNull(v[8]) && isTextOrNull(v[9])))) {
        return PageRowKind::pendingMessage;
    }
    return PageRowKind::none;
}

// The unsent and the received messages read from the set-aside file's pages
// themselves, for when its schema or header is damaged and no query reaches
// them. Rows the queries already carried over stay as they are.
void salvageFromPages(SqliteConnection& fresh, const QString& setAsidePath, SalvageCounts& counts) {
    static const QStringList messageColumns{QStringLiteral("id"),           QStringLiteral("conversation_id"),
                                            QStringLiteral("sender_id"),    QStringLiteral("content"),
                                            QStringLiteral("content_type"), QStringLiteral("seq_id"),
                                            QStringLiteral("is_recalled"),  QStringLiteral("is_deleted"),
                                            QStringLiteral("created_at"),   QStringLiteral("reply_to_json")};
    static const QStringList pendingColumns{QStringLiteral("client_message_id"), QStringLiteral("conversation_id"),
                                            QStringLiteral("content"),           QStringLiteral("content_type"),
                                            QStringLiteral("sent_at"),           QStringLiteral("retry_count"),
                                            QStringLiteral("payload"),           QStringLiteral("send_status"),
                                            QStringLiteral("sender_id"),         QStringLiteral("reply_to_json")};
    auto insertSql = [](const char* table, const QStringList& columns, qsizetype n) {
        QStringList marks;
        for (qsizetype i = 0; i < n; ++i) marks.append(QStringLiteral("?"));
        return QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
            .arg(QLatin1String(table), columns.mid(0, n).join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    };
    // The unsent ones first, in a pass and a transaction of their own.
    {
        QList<QVariantList> pending;
        forEachPageRecord(setAsidePath, [&](qint64, const QVariantList& values) {
            if (kindOfPageRow(values) == PageRowKind::pendingMessage) pending.append(values);
        });
        SqliteTransaction tx(fresh, SqliteTransaction::Mode::immediate);
        for (const QVariantList& row : std::as_const(pending)) {
            counts.pendingMessages += fresh.execute(insertSql("pending_messages", pendingColumns, row.size()), row);
        }
        tx.commit();
    }
    // The history in chunks, so that a long one is never held whole.
    QList<QVariantList> messages;
    auto flush = [&] {
        SqliteTransaction tx(fresh, SqliteTransaction::Mode::immediate);
        for (const QVariantList& row : std::as_const(messages)) {
            counts.messages += fresh.execute(insertSql("messages", messageColumns, row.size()), row);
        }
        tx.commit();
        messages.clear();
    };
    forEachPageRecord(setAsidePath, [&](qint64, const QVariantList& values) {
        if (kindOfPageRow(values) != PageRowKind::message) return;
        messages.append(values);
        if (messages.size() >= 500) flush();
    });
    flush();
}

}  // namespace

std::optional<QString> damageBeforeOpen(const QString& path) {
    if (auto why = fileDamage(path)) return why;
    const QFileInfo file(path);
    const QFileInfo wal(path + QStringLiteral("-wal"));
    // The engine never leaves a store empty without its log beside it (the
    // schema is the first thing written), and it removes the log and its
    // index together: either alone is what a cut or a deleted file leaves,
    // which would otherwise open as a store with nothing in it.
    if (file.exists() && file.size() == 0 && (!wal.exists() || wal.size() == 0)) {
        return QStringLiteral("database file empty");
    }
    if (file.exists() && !wal.exists() && QFileInfo::exists(path + QStringLiteral("-shm"))) {
        return QStringLiteral("write-ahead log missing");
    }
    return walDamage(wal.filePath());
}

SalvageCounts salvageInto(SqliteConnection& fresh, const QString& setAsidePath) {
    SalvageCounts counts;
    const QString scratch = setAsidePath + QStringLiteral(".salvage");
    const std::array<QString, 3> suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
    auto removeScratch = [&] {
        for (const QString& s : suffixes) QFile::remove(scratch + s);
    };
    removeScratch();
    if (!QFile::copy(setAsidePath, scratch)) {
        counts.failures.append(QStringLiteral("copy: cannot copy the set-aside file"));
        return counts;
    }
    if (QFileInfo::exists(setAsidePath + QStringLiteral("-wal"))) {
        QFile::copy(setAsidePath + QStringLiteral("-wal"), scratch + QStringLiteral("-wal"));
    }
    // Where the queries could not read the messages (the schema or the
    // header damaged, pages lost), the pages themselves are read.
    auto fromPages = [&] {
        if (counts.failures.isEmpty() && counts.messages > 0) return;
        try {
            salvageFromPages(fresh, setAsidePath, counts);
        } catch (const std::exception& e) {
            counts.failures.append(QStringLiteral("pages: ") + QString::fromUtf8(e.what()));
        }
    };
    try {
        fresh.execute(QStringLiteral("ATTACH DATABASE ? AS damaged"), {scratch});
    } catch (const std::exception& e) {
        counts.failures.append(QStringLiteral("attach: ") + QString::fromUtf8(e.what()));
        removeScratch();
        fromPages();
        return counts;
    }
    // One table at a time, each in its own transactions: what one table
    // gave stays when another fails. The unsent messages first: sync brings
    // everything else back from the server, but not those, so they must not
    // wait behind a long history for space or time that may run out.
    const std::pair<const char*, int*> tables[] = {{"pending_messages", &counts.pendingMessages},
                                                   {"conversations", &counts.conversations},
                                                   {"messages", &counts.messages},
                                                   {"stickers", &counts.stickers}};
    for (const auto& [table, count] : tables) {
        try {
            *count = copyTable(fresh, QString::fromLatin1(table), counts.failures);
        } catch (const std::exception& e) {
            counts.failures.append(QString::fromLatin1(table) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    try {
        fresh.execute(QStringLiteral("DETACH DATABASE damaged"));
    } catch (...) {
        // Detached with the connection at the latest.
    }
    removeScratch();
    fromPages();
    // The messages came in past the store's writes, which keep each
    // conversation's shown message: the rows are set from them once here.
    try {
        keepLastMessagesOfAll(fresh);
    } catch (const std::exception& e) {
        counts.failures.append(QStringLiteral("last messages: ") + QString::fromUtf8(e.what()));
    }
    return counts;
}

}  // namespace qv::db
