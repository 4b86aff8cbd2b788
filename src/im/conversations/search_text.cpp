/*
 * Makes the texts a search hit is shown with. highlightKeyword cuts a text into runs and
 * highlightMarkup turns those runs into styled text, escaping on the way; the preview, the time
 * label and the avatar letter are worked out independently of them. The functions share no state
 * and depend only on their arguments, apart from the local time zone used by the time label.
 */
#include "im/conversations/search_text.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include "core/sdk/payload_readers.h"
#include "im/content/content_types.h"

namespace qv {

namespace {

// The order matters: escaping first and adding the breaks second keeps <br> as markup. The other
// way round, the break would itself be escaped and shown as text.
QString htmlEscaped(const QString& text) {
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

// Missing, empty or malformed content, and valid JSON that is not an object, such as an array, all
// give nullopt, so callers have one case to handle.
std::optional<QJsonObject> contentObject(const std::optional<QString>& content) {
    if (!content || content->isEmpty()) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(content->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

QString fieldText(const QJsonObject& o, const char* key) {
    return toStringOrEmpty(o.value(QLatin1String(key)).toVariant());
}

}  // namespace

// With the text "abcABd" and the keyword "ab" the runs are "ab" emphasised, "c" plain, "AB"
// emphasised, "d" plain. The emphasised text is cut from the original, so it keeps the case it was
// written in.
QList<HighlightRun> highlightKeyword(const QString& text, const QString& keyword) {
    if (keyword.isEmpty()) {
        return {HighlightRun{text, false}};
    }
    QList<HighlightRun> runs;
    qsizetype pos = 0;
    // Matched on the text itself, case-insensitively: a lower-cased copy
    // can differ in length, and its indices would cut the wrong text.
    while (true) {
        const qsizetype i = text.indexOf(keyword, pos, Qt::CaseInsensitive);
        if (i < 0) {
            break;
        }
        // Skips the empty plain run that a match at the start, or directly after another match,
        // would leave.
        if (pos < i) {
            runs.append({text.mid(pos, i - pos), false});
        }
        runs.append({text.mid(i, keyword.size()), true});
        // Continuing behind the match keeps matches from overlapping: "aaa" with "aa" gives one
        // match and a plain "a". The loop ends because the keyword is not empty here.
        pos = i + keyword.size();
    }
    runs.append({text.mid(pos), false});
    return runs;
}

QString highlightMarkup(const QList<HighlightRun>& runs) {
    QString out;
    for (const HighlightRun& run : runs) {
        if (run.emphasised) {
            out +=
                QStringLiteral("<b><font color=\"#7170FD\">") + htmlEscaped(run.text) + QStringLiteral("</font></b>");
        } else {
            out += htmlEscaped(run.text);
        }
    }
    return out;
}

QString searchPreviewText(const MessageSearchResult& hit) {
    // Parsed before the type is known; the default case ignores the result and shows the stored
    // text, even if it happens to be JSON.
    const auto object = contentObject(hit.content);
    switch (hit.contentType) {
        case MessageContentType::pointsTransfer: {
            if (!object) return QStringLiteral("[转账]");
            // Parts are added only when their fields are filled. Amount "50", sender "A" and
            // receiver "B" give "[转账] 50 积分 A → B"; with one of the two names missing, the arrow
            // part is left out altogether.
            QStringList parts{QStringLiteral("[转账]")};
            const QString amount = fieldText(*object, "amount");
            if (!amount.isEmpty()) parts.append(amount + QStringLiteral(" 积分"));
            const QString from = fieldText(*object, "senderName");
            const QString to = fieldText(*object, "receiverName");
            if (!from.isEmpty() && !to.isEmpty()) parts.append(from + QStringLiteral(" → ") + to);
            return parts.join(QLatin1Char(' '));
        }
        case MessageContentType::redPacket: {
            const QString greeting = object ? fieldText(*object, "greeting") : QString();
            return greeting.isEmpty() ? QStringLiteral("[红包]") : QStringLiteral("[红包] ") + greeting;
        }
        case MessageContentType::walletNotice: {
            if (!object) return QStringLiteral("[钱包通知]");
            const QString title = fieldText(*object, "title");
            const QString detail = fieldText(*object, "detail");
            if (!title.isEmpty() && !detail.isEmpty()) {
                return QStringLiteral("[通知] ") + title + QStringLiteral(": ") + detail;
            }
            // A title alone is enough for a preview, but a detail without a title falls through to
            // the general label.
            if (!title.isEmpty()) return QStringLiteral("[通知] ") + title;
            return QStringLiteral("[钱包通知]");
        }
        default:
            return hit.content.value_or(QString());
    }
}

QString searchTimeLabel(qint64 createdAtMs, qint64 nowMs) {
    if (createdAtMs == 0) {
        return {};
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(createdAtMs).toLocalTime();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime().date();
    // Compares calendar days, not elapsed hours: a message from 23:59 seen at 00:01 is already
    // labelled as yesterday's.
    if (at.date() == today) {
        return at.toString(QStringLiteral("HH:mm"));
    }
    if (at.date() == today.addDays(-1)) {
        return QStringLiteral("昨天");
    }
    // Reached for any other day, including one after today. The year is not shown, so 5 March
    // gives "3/5" whatever its year.
    return QString::number(at.date().month()) + QLatin1Char('/') + QString::number(at.date().day());
}

QString avatarLetterOf(const QString& name) {
    // Trimmed first, so a name of spaces alone counts as empty and leading spaces never become the
    // letter.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return QStringLiteral("?");
    }
    // One whole character, also outside the basic plane.
    const qsizetype length = trimmed.front().isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

}  // namespace qv
