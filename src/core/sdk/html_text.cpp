#include "core/sdk/html_text.h"

#include <QRegularExpression>

namespace qv {

QString stripHtmlTags(const QString& text) {
    // [^>\n] keeps a tag to one line: an unclosed "<b" never swallows the
    // lines after it.
    static const QRegularExpression tag(QStringLiteral("</?[a-zA-Z][^>\\n]*/?>"));
    QString result = text;
    result.remove(tag);
    return result;
}

QString leftWhole(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    if (limit <= 0) return {};
    return text.left(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
}

}  // namespace qv
