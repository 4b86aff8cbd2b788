#pragma once

#include <QList>
#include <QString>

#include "im/conversations/local_search_index.h"

namespace qv {

// One run of a highlighted text.
struct HighlightRun {
    QString text;
    bool emphasised = false;
    bool operator==(const HighlightRun&) const = default;
};

// The text cut into plain runs and emphasised occurrences of the keyword
// (case folded, left to right, not overlapping), ending with a plain run
// (possibly empty). An empty keyword gives the text as one plain run.
QList<HighlightRun> highlightKeyword(const QString& text, const QString& keyword);

// The runs as styled text for a view: every character of the text
// escaped, so that nothing a sender wrote is read as markup; emphasised
// runs bold in #7170FD; line breaks kept.
QString highlightMarkup(const QList<HighlightRun>& runs);

// What a message hit shows of its content: transfers, red packets and
// wallet notices read from their JSON, anything else as stored.
QString searchPreviewText(const MessageSearchResult& hit);

// "HH:mm" for today, "昨天" for yesterday, else "M/d"; empty for 0. Local time.
QString searchTimeLabel(qint64 createdAtMs, qint64 nowMs);

// The first character of a name in upper case, "?" when empty.
QString avatarLetterOf(const QString& name);

}  // namespace qv
