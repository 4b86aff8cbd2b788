#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace qv {

// Markdown of a message (GitHub flavour: tables, task lists, strike-through,
// autolinks, footnotes) as a flat list of blocks for the view to lay out.
//
// Safe for text from anyone: every text of the source reaches the output
// escaped; the only markup in "html" is the small set this renderer writes
// itself (<b>, <i>, <s>, <br>, <font face>, and <a href="N"> for links that
// isHttpUrl accepts, N the link's place in linkUrls: the address itself
// never passes through markup, so it opens exactly as written). HTML in the source shows as its text; pictures show
// their description and are never loaded.
//
// Each block is a map with "kind" and, by kind:
//   paragraph, heading, item: "html"; heading: "level" 1..6;
//     item: "marker" ("•" or "3."), "task" (-1 none, 0 open, 1 done)
//   code: "code" (the raw text), "language" (may be empty)
//   table: "header" (list of cell html), "rows" (list of lists), "columns"
//   rule: nothing more
// and for every block "quote" (enclosing block quotes) and "indent"
// (enclosing lists), both capped so that deep nesting stays drawable.
QVariantList renderMarkdownBlocks(const QString& source, QStringList* linkUrls = nullptr);

// The source a bubble renders: a person's text has its tags escaped
// outside fenced blocks; a bot's text is taken as it is (its HTML still
// shows only as text).
QString markdownSourceFor(const QString& text, bool senderIsBot);

// Text made safe for the styled-text subset the views use.
QString escapeForStyledText(const QString& text);

}  // namespace qv
