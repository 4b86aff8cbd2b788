#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace qv {

// Text rules of message bodies and the send checks. Every scan here is
// linear in the text: message text comes from other people, and a pattern
// that backtracks over a 5000-character line would stall the list.

// One run of a linkified body. link is true for a match of "https?://\S+"
// (any case) that isHttpUrl accepts; other matches stay plain text.
struct TextRun {
    QString text;
    bool link = false;
};
QList<TextRun> linkifyText(const QString& text);

// Whether a text has any of the Markdown marks that make a text bubble
// render as Markdown (fenced or inline code, headings, bold, italic,
// strike-through, list items, quotes, table bars, links).
bool looksLikeMarkdown(const QString& text);

// Every tag-like "<...>" (a word character after "<" or "</") becomes
// "&lt;...&gt;", so a tag shows as text.
QString escapeHtmlTags(const QString& text);
// escapeHtmlTags outside fenced code blocks; the blocks stay unchanged.
QString escapeHtmlOutsideCodeFences(const QString& text);

// "<", an optional "/", a letter, and a ">" somewhere after it.
bool containsHtmlTag(const QString& text);
// A web address or a bare domain ending in .com/.cn/.net/.org/.io (any case);
// what a group that blocks links refuses.
bool containsLinkForGroupBlock(const QString& text);

// The input's text after a mention is put at the selection.
struct MentionInsertion {
    QString text;
    int cursor = 0;
};
std::optional<MentionInsertion> insertMentionText(const QString& text, int selectionStart, int selectionEnd,
                                                  const QString& name);

// Whether a member may open another member's profile under the group's
// add-friend rule (missing rule: 1, only the owner).
bool canAddFriendFromGroup(bool isGroupOwner, bool isGroupAdminOrOwner, std::optional<int> addFriendMode);

}  // namespace qv
