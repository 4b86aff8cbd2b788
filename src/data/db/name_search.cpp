#include "data/db/name_search.h"

#include <QVariantMap>

#include "core/sdk/pinyin.h"
#include "data/db/row_values.h"

namespace qv::db {

namespace {

// LIKE folds only ASCII letters; the literal test here must agree with it,
// so that a row the statement kept for its pinyin is not taken for a
// literal hit that the statement would not have made.
QString foldAscii(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + ('a' - 'A'));
        }
    }
    return out;
}

bool hasLatinLetter(const QString& text) {
    for (const QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            return true;
        }
    }
    return false;
}

}  // namespace

NameSearch::NameSearch(QStringList cols, const QString& kw)
    : columns(std::move(cols)),
      keyword(kw.trimmed()),
      foldedKeyword(foldAscii(keyword)),
      pinyinPossible(hasLatinLetter(keyword)) {}

QString NameSearch::condition() const {
    QStringList literal;
    QStringList wide;
    for (const QString& c : columns) {
        literal.append(c + QStringLiteral(" LIKE ?") + QLatin1String(kLikeEscape));
        // Any character outside printable ASCII (an ideograph among them).
        wide.append(c + QStringLiteral(" GLOB '*[^ -~]*'"));
    }
    return QStringLiteral("(") + literal.join(QStringLiteral(" OR ")) + QStringLiteral(" OR (? AND (") +
           wide.join(QStringLiteral(" OR ")) + QStringLiteral(")))");
}

QVariantList NameSearch::params() const {
    QVariantList out;
    const QString pattern = containsPattern(keyword);
    for (int i = 0; i < columns.size(); ++i) {
        out.append(pattern);
    }
    out.append(pinyinPossible ? 1 : 0);
    return out;
}

bool NameSearch::matches(const QString& name) const {
    if (name.isEmpty() || keyword.isEmpty()) {
        return false;
    }
    if (foldAscii(name).contains(foldedKeyword)) {
        return true;
    }
    if (!pinyinPossible) {
        return false;
    }
    const QString lower = keyword.toLower();
    return toPinyin(name).toLower().contains(lower) || pinyinInitials(name).toLower().contains(lower);
}

QVariantList NameSearch::keepHits(const QVariantList& rows, int limit, const QStringList& rowKeys) const {
    const QStringList& keys = rowKeys.isEmpty() ? columns : rowKeys;
    QVariantList out;
    for (const QVariant& row : rows) {
        if (limit >= 0 && out.size() >= limit) {
            break;
        }
        const QVariantMap map = row.toMap();
        for (const QString& key : keys) {
            if (matches(map.value(key).toString())) {
                out.append(row);
                break;
            }
        }
    }
    return out;
}

}  // namespace qv::db
