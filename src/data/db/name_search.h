#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace qv::db {

// Searches of names (friends, one-to-one peers, groups) find a name that
// contains the keyword literally (ASCII letters in any case) or whose
// pinyin, full or by initials, contains it: "zhang" and "zs" find 张三.
//
// SQLite cannot read pinyin, so the statement narrows the rows in two ways
// at once: the literal LIKE, and (only when the keyword holds a Latin
// letter, as every pinyin query does) any name holding a character outside
// printable ASCII. keepNameHits then keeps the literal hits and the pinyin
// hits among the rest, in the statement's order.
struct NameSearch {
    // columns come from the code, never from outside input.
    NameSearch(QStringList columns, const QString& keyword);

    // "(c1 LIKE ? ESCAPE '\' OR ... OR (? AND (c1 GLOB ... OR ...)))"
    QString condition() const;
    // The parameters of condition(), in order.
    QVariantList params() const;
    // The rows whose names match, at most limit of them. rowKeys name the
    // values to test in each row (the columns when empty).
    QVariantList keepHits(const QVariantList& rows, int limit, const QStringList& rowKeys = {}) const;
    // Whether one name matches (exposed for tests).
    bool matches(const QString& name) const;

    QStringList columns;
    QString keyword;        // trimmed
    QString foldedKeyword;  // lower case
    bool pinyinPossible = false;
};

}  // namespace qv::db
