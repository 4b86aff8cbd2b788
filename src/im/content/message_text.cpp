/*
 * Answers questions about a message's text: where its links are, whether it reads as Markdown,
 * whether it holds tags or web addresses, and how it looks with tags escaped or a mention put in.
 * The work is done mostly by index scans over small ASCII character tests, with one regular
 * expression for links. The functions take what they need as arguments and keep no changing state,
 * so they can be called in any order. The last one is a plain rule on group roles and does not
 * look at text.
 */
#include "im/content/message_text.h"

#include <QRegularExpression>

#include "im/content/content_types.h"

namespace qv {
namespace {

// The pattern engine's \s without Unicode properties.
bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

bool isAsciiWord(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Marks that must appear twice on one line with something between them.
bool pairedOnLine(QStringView line, QStringView mark) {
    const qsizetype first = line.indexOf(mark);
    if (first < 0) {
        return false;
    }
    const qsizetype last = line.lastIndexOf(mark);
    // At least one character must stand between the two marks: "*a*" gives 2 >= 0 + 1 + 1 and
    // passes, "**" gives 1 >= 2 and fails.
    return last >= first + mark.size() + 1;
}

// "[x](y)" on one line: a "[", later a "](" with something between, later ")".
bool linkOnLine(QStringView line) {
    const qsizetype open = line.indexOf(u'[');
    if (open < 0) {
        return false;
    }
    // Starting two past "[" keeps one character inside the brackets; the + 3 below does the same
    // for the round ones. In "[x](y)" close is 2 and the last ")" is at 5, which just meets 2 + 3;
    // "[x]()" has it at 4 and fails.
    const qsizetype close = line.indexOf(u"](", open + 2);
    if (close < 0) {
        return false;
    }
    return line.lastIndexOf(u')') >= close + 3;
}

bool lineLooksLikeMarkdown(QStringView line) {
    return pairedOnLine(line, u"*") || pairedOnLine(line, u"~~") || pairedOnLine(line, u"`") ||
           pairedOnLine(line, u"|") || linkOnLine(line);
}

bool hasFencedBlock(const QString& text) {
    const qsizetype open = text.indexOf(QLatin1String("```"));
    return open >= 0 && text.indexOf(QLatin1String("```"), open + 3) >= 0;
}

// A line start, then blanks (line breaks included), then a marker: list
// items, numbered items and quotes; and headings right at a line start.
bool hasLineMarker(const QString& text) {
    const qsizetype n = text.size();
    bool atLineStart = true;  // exactly at a line start
    bool afterBlanks = true;  // a line start, then only blanks
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            atLineStart = afterBlanks = true;
            continue;
        }
        if (isSpace(c)) {
            // A blank ends the heading position but keeps afterBlanks, so "  - a" is a list item
            // while "  # a" is no heading.
            atLineStart = false;
            continue;
        }
        const bool spaceNext = i + 1 < n && isSpace(text[i + 1]);
        if (atLineStart && c == u'#') {
            qsizetype j = i;
            while (j < n && text[j] == u'#') ++j;
            // Seven or more "#" are no heading, and neither are marks with no blank behind them,
            // such as "#tag".
            if (j - i <= 6 && j < n && isSpace(text[j])) return true;
        }
        if (afterBlanks) {
            if ((c == u'-' || c == u'*' || c == u'+' || c == u'>') && spaceNext) return true;
            if (isDigit(c)) {
                qsizetype j = i;
                while (j < n && isDigit(text[j])) ++j;
                // A number needs a dot and then a blank: "12. a" matches, "1.5" and a text ending
                // in "1." do not.
                if (j + 1 < n && text[j] == u'.' && isSpace(text[j + 1])) return true;
            }
        }
        // Anything else closes both positions until the next line break, so a run of digits or "#"
        // is measured once and not again from each of its characters.
        atLineStart = afterBlanks = false;
    }
    return false;
}

// Tag-like "<...>": "<", optional "/", a first character accepted by
// `first`, then everything up to the next ">". Answers the end (past ">")
// or -1.
qsizetype tagEndAt(const QString& text, qsizetype i, bool (*first)(QChar)) {
    qsizetype j = i + 1;
    if (j < text.size() && text[j] == u'/') ++j;
    if (j >= text.size() || !first(text[j])) {
        return -1;
    }
    // The search is not held to one line: a ">" anywhere later in the text closes the tag. For
    // "<b>" at 0 the answer is 3, the index just past it.
    const qsizetype close = text.indexOf(u'>', j + 1);
    return close < 0 ? -1 : close + 1;
}

}  // namespace

QList<TextRun> linkifyText(const QString& text) {
    static const QRegularExpression linkPattern(QStringLiteral("https?://\\S+"),
                                                QRegularExpression::CaseInsensitiveOption);
    QList<TextRun> runs;
    // Joins plain pieces that touch, so a match that isHttpUrl refuses melts into the text around
    // it instead of splitting it into several runs.
    auto addPlain = [&runs](const QString& s) {
        if (s.isEmpty()) return;
        if (!runs.isEmpty() && !runs.last().link) {
            runs.last().text += s;
        } else {
            runs.append({s, false});
        }
    };
    qsizetype last = 0;
    auto it = linkPattern.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        addPlain(text.mid(last, m.capturedStart() - last));
        const QString url = m.captured();
        if (isHttpUrl(url)) {
            runs.append({url, true});
        } else {
            addPlain(url);
        }
        last = m.capturedEnd();
    }
    addPlain(text.mid(last));
    return runs;
}

bool looksLikeMarkdown(const QString& text) {
    if (hasFencedBlock(text) || hasLineMarker(text)) {
        return true;
    }
    const QStringView view(text);
    qsizetype start = 0;
    while (start <= view.size()) {
        qsizetype end = view.indexOf(u'\n', start);
        if (end < 0) end = view.size();
        if (lineLooksLikeMarkdown(view.mid(start, end - start))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

QString escapeHtmlTags(const QString& text) {
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype lt = text.indexOf(u'<', i);
        if (lt < 0) break;
        const qsizetype end = tagEndAt(text, lt, isAsciiWord);
        if (end < 0) {
            // No ">" after this point means no later "<" can close either.
            if (text.indexOf(u'>', lt + 1) < 0) break;
            out += QStringView(text).mid(i, lt + 1 - i);
            i = lt + 1;
            continue;
        }
        out += QStringView(text).mid(i, lt - i);
        out += QLatin1String("&lt;");
        // The length leaves out both brackets: for "a <b> c" lt is 2 and end is 5, so mid(3, 1)
        // copies "b".
        out += QStringView(text).mid(lt + 1, end - lt - 2);
        out += QLatin1String("&gt;");
        i = end;
    }
    out += QStringView(text).mid(i);
    return out;
}

QString escapeHtmlOutsideCodeFences(const QString& text) {
    QString out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1String("```"), pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1String("```"), open + 3);
        // An opening fence with no closing one protects nothing: the rest of the text is escaped
        // like any other.
        if (close < 0) break;
        out += escapeHtmlTags(text.mid(pos, open - pos));
        out += QStringView(text).mid(open, close + 3 - open);
        pos = close + 3;
    }
    out += escapeHtmlTags(text.mid(pos));
    return out;
}

bool containsHtmlTag(const QString& text) {
    qsizetype i = 0;
    while ((i = text.indexOf(u'<', i)) >= 0) {
        // Only a letter counts here, so "<3 you>" is no tag, although escapeHtmlTags, which also
        // takes digits and "_", would escape it.
        if (tagEndAt(text, i, isAsciiLetter) >= 0) return true;
        ++i;
    }
    return false;
}

bool containsLinkForGroupBlock(const QString& text) {
    auto followedByNonSpace = [&](qsizetype at) { return at < text.size() && !isSpace(text[at]); };
    for (const QLatin1String prefix : {QLatin1String("http://"), QLatin1String("https://"), QLatin1String("www.")}) {
        qsizetype i = 0;
        while ((i = text.indexOf(prefix, i, Qt::CaseInsensitive)) >= 0) {
            if (followedByNonSpace(i + prefix.size())) return true;
            ++i;
        }
    }
    static const QLatin1String tlds[] = {QLatin1String("com"), QLatin1String("cn"), QLatin1String("net"),
                                         QLatin1String("org"), QLatin1String("io")};
    qsizetype dot = 0;
    while ((dot = text.indexOf(u'.', dot)) >= 0) {
        if (dot > 0 && !isSpace(text[dot - 1])) {
            const QStringView rest = QStringView(text).mid(dot + 1);
            for (const QLatin1String tld : tlds) {
                // The ending must stop at a word boundary: "a.com" and "a.com/x" match,
                // "a.community" does not.
                if (rest.startsWith(tld, Qt::CaseInsensitive) &&
                    (rest.size() == tld.size() || !isAsciiWord(rest[tld.size()]))) {
                    return true;
                }
            }
        }
        ++dot;
    }
    return false;
}

std::optional<MentionInsertion> insertMentionText(const QString& text, int selectionStart, int selectionEnd,
                                                  const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    // A start outside the text, such as -1, means its end. With "hi", -1, -1 and "Bob" the
    // insertion is " @Bob ", the text becomes "hi @Bob " and the cursor 8.
    const int start = selectionStart < 0 || selectionStart > length ? length : selectionStart;
    int end = selectionEnd < 0 || selectionEnd > length ? start : selectionEnd;
    // A range that runs backwards replaces nothing: only a proper selection is overwritten.
    if (end < start) end = start;
    const bool needsBlank = start >= 1 && !isSpace(text[start - 1]);
    const QString insertion = (needsBlank ? QStringLiteral(" @") : QStringLiteral("@")) + trimmed + u' ';
    MentionInsertion result;
    result.text = text.left(start) + insertion + text.mid(end);
    result.cursor = start + static_cast<int>(insertion.size());
    return result;
}

bool canAddFriendFromGroup(bool isGroupOwner, bool isGroupAdminOrOwner, std::optional<int> addFriendMode) {
    const int level = isGroupOwner ? 2 : (isGroupAdminOrOwner ? 1 : 0);
    const int mode = addFriendMode.value_or(1);
    // Modes outside 1 and 2 put no limit on members; 1 leaves it to the owner, 2 to admins and the
    // owner.
    if (mode <= 0 || mode >= 3) return true;
    if (mode == 1) return level == 2;
    return level >= 1;
}

}  // namespace qv
