#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

namespace qv::db {

// The rows of a store file read from its table leaf pages themselves, as
// the file format lays them out, without its schema: what is left to read
// when the schema pages or the header are damaged and no query can reach a
// table. Each record comes with its row id and values (NULL as an invalid
// QVariant, integers as qint64, reals as double, texts as QString, blobs as
// QByteArray). A page that is not a table leaf, a cell that runs past its
// page or whose overflow chain breaks is skipped; nothing is written.
// Reads page after page, so the file's size costs time, not memory.
void forEachPageRecord(const QString& path, const std::function<void(qint64 rowid, const QVariantList&)>& visit);

}  // namespace qv::db
