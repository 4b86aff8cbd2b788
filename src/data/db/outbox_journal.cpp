#include "data/db/outbox_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <stdexcept>

#include "data/db/outbox_dao.h"
#include "data/db/sqlite_connection.h"

namespace qv::db {

namespace {

const QString kTakenInfix = QStringLiteral(".taken-");

// The journals set apart by replays, the one taken now included.
QStringList takenJournals(const QString& journalPath) {
    const QFileInfo info(journalPath);
    const QString prefix = info.fileName() + kTakenInfix;
    QStringList out;
    const QDir dir = info.dir();
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (name.startsWith(prefix)) {
            out.append(dir.filePath(name));
        }
    }
    return out;
}

// The last line of each client id, in the order the ids first appeared.
// A torn last line (the process died inside the write) is not JSON and is
// passed over.
void readLines(const QString& file, QStringList& order, QHash<QString, QVariantMap>& last) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return;
    }
    while (!f.atEnd()) {
        const QByteArray raw = f.readLine();
        const QJsonDocument doc = QJsonDocument::fromJson(raw);
        if (!doc.isObject()) {
            continue;
        }
        const QVariantMap line = doc.object().toVariantMap();
        const QString id = line.value(QStringLiteral("client_message_id")).toString();
        if (id.isEmpty()) {
            continue;
        }
        if (!last.contains(id)) {
            order.append(id);
        }
        last.insert(id, line);
    }
}

}  // namespace

QString OutboxJournal::pathFor(const QString& dbPath) { return dbPath + QStringLiteral("-outbox"); }

void OutboxJournal::append(const QString& journalPath, const QVariantMap& line) {
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(line)).toJson(QJsonDocument::Compact) + '\n';
    QFile f(journalPath);
    // Unbuffered: the line goes to the kernel inside write() below, not at
    // close; a kill after that cannot take it back.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw std::runtime_error("outbox journal not writable: " + f.errorString().toStdString());
    }
    if (f.write(bytes) != bytes.size()) {
        throw std::runtime_error("outbox journal write failed: " + f.errorString().toStdString());
    }
}

void OutboxJournal::discard(const QString& journalPath) { QFile::remove(journalPath); }

int OutboxJournal::replayInto(SqliteConnection& connection, const QString& journalPath) {
    if (QFileInfo::exists(journalPath)) {
        // Set apart under a name of its own first: a line appended from now
        // on starts a new journal, which this replay neither reads nor
        // removes.
        const QString taken = journalPath + kTakenInfix + QUuid::createUuid().toString(QUuid::Id128);
        // Gone meanwhile: its rows were all stored and it was discarded.
        if (!QFile::rename(journalPath, taken) && QFileInfo::exists(journalPath)) {
            throw std::runtime_error("outbox journal could not be set apart");
        }
    }
    const QStringList files = takenJournals(journalPath);
    if (files.isEmpty()) {
        return 0;
    }
    QStringList order;
    QHash<QString, QVariantMap> last;
    for (const QString& file : files) {
        readLines(file, order, last);
    }
    int added = 0;
    SqliteTransaction tx(connection);
    for (const QString& id : order) {
        const QVariantMap line = last.value(id);
        if (line.value(QStringLiteral("removed")).toBool() ||
            line.value(QStringLiteral("conversation_id")).toString().isEmpty()) {
            continue;
        }
        if (OutboxDao::insertRowIfAbsent(connection, line)) {
            ++added;
        }
    }
    tx.commit();
    for (const QString& file : files) {
        QFile::remove(file);
    }
    return added;
}

}  // namespace qv::db
