#pragma once

#include <QString>

namespace qv {

// The text with every HTML-like tag removed: "<", an optional "/", an ASCII
// letter, anything up to ">" (case-sensitive, one line at a time). Nothing
// else changes; the text is not trimmed. Used on names and bios before they
// reach the server, so that another client never receives markup from them.
QString stripHtmlTags(const QString& text);

// The text's first `limit` UTF-16 units, one fewer where the last would be
// half of a character; the text itself when it is not longer.
QString leftWhole(const QString& text, qsizetype limit);

}  // namespace qv
