/*
 * Tests the text rules around sending and showing a message: markdown detection, tag escaping,
 * link finding, mentions and who may add a friend from a group. Detection, escaping and the group
 * link check are compared with regular expressions that define the intended result, first on
 * chosen cases and then on many short random strings. Fixed seeds make those strings repeat from
 * run to run. The mention and friend rules are small tables of inputs and results.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QRegularExpression>

#include "im/content/message_text.h"

namespace qv {
namespace {

// The patterns the scanners stand for, as the pattern engine reads them.
const QRegularExpression& markdownReference() {
    // Compiled once and shared by the 40000 comparisons. In multiline mode "^" matches after each
    // line break. The dot does not cross a line, and only the fence alternative may, through
    // [\s\S].
    static const QRegularExpression re(
        QStringLiteral("```[\\s\\S]*?```|^#{1,6}\\s|\\*\\*.+?\\*\\*|\\*.+?\\*|~~.+?~~|`[^\\n]+?`|^\\s*[-*+]\\s|"
                       "^\\s*\\d+\\.\\s|^\\s*>\\s|\\|.+\\||\\[.+?\\]\\(.+?\\)"),
        QRegularExpression::MultilineOption);
    return re;
}

QString randomText(QRandomGenerator& rng, const QString& alphabet, int maxLength) {
    // The upper limit is exclusive, hence the + 1: lengths run from 0 to maxLength, so empty texts
    // occur too. A character listed twice in the alphabet is drawn twice as often.
    const int length = rng.bounded(maxLength + 1);
    QString s;
    for (int i = 0; i < length; ++i) {
        s += alphabet[rng.bounded(static_cast<int>(alphabet.size()))];
    }
    return s;
}

TEST(MarkdownDetectionTest, ListedMarksAndNearMisses) {
    // Line marks need white space after them, so "-item" and "1.second" fail, and a heading has at
    // most six signs. Paired marks need something between them on the same line: "~~~" is too
    // short, and "a*\nb*" has its stars on two lines.
    const std::pair<const char*, bool> cases[] = {
        {"a *word* b", true},
        {"| a | b |", true},
        {"col|x", false},
        {"1. first", true},
        {"  12. indented", true},
        {"1.second", false},
        {"- item", true},
        {"-item", false},
        {"+ plus", true},
        {"> quoted", true},
        {">no", false},
        {"# Title", true},
        {"####### seven", false},
        {"#hashtag", false},
        {"text # not heading", false},
        {"**bold**", true},
        {"~~gone~~", true},
        {"~~~", false},
        {"`code`", true},
        {"``", false},
        {"```\nfenced\n```", true},
        {"[site](https://x.y)", true},
        {"[a]()", false},
        {"plain text, nothing here.", false},
        {"price 3 * 4", false},
        {"a*\nb*", false},
        {"\n\n- after blank lines", true},
        {"line\n  * star item", true},
        {"中文 *强调* 文本", true},
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(looksLikeMarkdown(QString::fromUtf8(text)), expected) << text;
    }
}

// The scanner must agree with the pattern it replaces on every input; short
// random strings over the marks' characters reach every branch.
TEST(MarkdownDetectionTest, AgreesWithThePatternOnRandomTexts) {
    QRandomGenerator rng(20261216);
    // Holds the mark characters plus a digit, a letter and several kinds of white space, including
    // "\r", so line starts and ends are compared as well.
    const QString alphabet = QStringLiteral("*~`|[]()#-+>1. \n\ta\r");
    for (int i = 0; i < 40000; ++i) {
        const QString text = randomText(rng, alphabet, 12);
        // Stops at the first mismatch and prints line breaks as \n, which keeps the failing text
        // on one line.
        ASSERT_EQ(looksLikeMarkdown(text), markdownReference().match(text).hasMatch())
            << QString(text).replace(u'\n', QStringLiteral("\\n")).toStdString();
    }
}

TEST(HtmlEscapeTest, TagsBecomeTextOutsideFences) {
    EXPECT_EQ(escapeHtmlTags("<b>hi</b>"), QStringLiteral("&lt;b&gt;hi&lt;/b&gt;"));
    // The bracket must be followed directly by a word character or a slash and be closed later. "a
    // < b" therefore stays, while "<4>" is escaped.
    EXPECT_EQ(escapeHtmlTags("a < b and x<4>"), QStringLiteral("a < b and x&lt;4&gt;"));
    EXPECT_EQ(escapeHtmlTags("3<4 no closing"), QStringLiteral("3<4 no closing"));
    EXPECT_EQ(escapeHtmlTags("<img src=x onerror=alert(1)/>"), QStringLiteral("&lt;img src=x onerror=alert(1)/&gt;"));
    // Inline code gives no protection from escaping. Only a fence does, and only in the function
    // that knows about fences.
    EXPECT_EQ(escapeHtmlTags("`<i>x</i>`"), QStringLiteral("`&lt;i&gt;x&lt;/i&gt;`"));
    EXPECT_EQ(escapeHtmlOutsideCodeFences("<u>a</u>\n```\n<u>kept</u>\n```\n<u>b</u>"),
              QStringLiteral("&lt;u&gt;a&lt;/u&gt;\n```\n<u>kept</u>\n```\n&lt;u&gt;b&lt;/u&gt;"));
    // A fence that is never closed is not a fence, so the tag after it is escaped.
    EXPECT_EQ(escapeHtmlOutsideCodeFences("```\n<x>\n"), QStringLiteral("```\n&lt;x&gt;\n"));
}

TEST(HtmlEscapeTest, AgreesWithThePatternOnRandomTexts) {
    // The two patterns differ on purpose in the first character: escaping accepts any word
    // character, while the check before sending wants a letter. So "<1>" and "<_x>" are escaped
    // but not refused.
    const QRegularExpression tag(QStringLiteral("<(/?\\w[^>]*/?)>"));
    const QRegularExpression html(QStringLiteral("<\\/?[a-zA-Z][^>]*\\/?>"));
    QRandomGenerator rng(7);
    // The angle brackets appear twice to make complete tags more frequent in ten characters.
    const QString alphabet = QStringLiteral("<>/ab1_ \n<>");
    for (int i = 0; i < 20000; ++i) {
        const QString text = randomText(rng, alphabet, 10);
        QString expected = text;
        expected.replace(tag, QStringLiteral("&lt;\\1&gt;"));
        ASSERT_EQ(escapeHtmlTags(text), expected) << text.toStdString();
        ASSERT_EQ(containsHtmlTag(text), html.match(text).hasMatch()) << text.toStdString();
    }
}

TEST(SendChecksTest, HtmlTagsRefusedButComparisonsPass) {
    EXPECT_TRUE(containsHtmlTag("<div>"));
    EXPECT_TRUE(containsHtmlTag("x </p> y"));
    EXPECT_TRUE(containsHtmlTag("<br/>"));
    EXPECT_FALSE(containsHtmlTag("a < b"));
    EXPECT_FALSE(containsHtmlTag("1<2 and 3>2"));
    EXPECT_FALSE(containsHtmlTag("<1>"));
    EXPECT_FALSE(containsHtmlTag("<_x>"));
}

TEST(SendChecksTest, GroupLinkBlockMatchesThePattern) {
    const std::pair<const char*, bool> cases[] = {
        {"see example.com", true}, {"EXAMPLE.CN", true},  {"a.net!", true},
        {"x.org", true},           {"b.IO", true},        {"www.site", true},
        {"HTTPS://x", true},       {"http://", false},    {"www.", false},
        {"a.community", false},    {".com alone", false}, {"plain words", false},
        {"a.comx", false},         {"a.com_", false},     {"..com", true},
        {"中文.com", true},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(containsLinkForGroupBlock(QString::fromUtf8(text)), expected) << text;
    }
    const QRegularExpression reference(QStringLiteral("https?://\\S+|www\\.\\S+|\\S+\\.(com|cn|net|org|io)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    QRandomGenerator rng(11);
    // Made of the letters in the prefixes and endings, so that near misses and real matches both
    // turn up in short strings.
    const QString alphabet = QStringLiteral("wW.comCnetorgiohtp:/ s_x");
    for (int i = 0; i < 20000; ++i) {
        const QString text = randomText(rng, alphabet, 12);
        ASSERT_EQ(containsLinkForGroupBlock(text), reference.match(text).hasMatch()) << text.toStdString();
    }
}

TEST(LinkifyTest, RunsAndSchemes) {
    // Puts links in brackets and joins the runs with "|", so the expected strings show where one
    // run ends and the next begins.
    auto render = [](const QString& text) {
        QStringList parts;
        for (const TextRun& r : linkifyText(text)) {
            parts << (r.link ? QStringLiteral("[") + r.text + QStringLiteral("]") : r.text);
        }
        return parts.join(u'|');
    };
    EXPECT_EQ(render("no links"), QStringLiteral("no links"));
    EXPECT_EQ(render("go https://a.com/x now"), QStringLiteral("go |[https://a.com/x]| now"));
    // A link runs up to the next blank, Chinese punctuation included.
    EXPECT_EQ(render("看http://a.cn/p，然后再说 ok"), QStringLiteral("看|[http://a.cn/p，然后再说]| ok"));
    EXPECT_EQ(render("HTTPS://EXAMPLE.COM"), QStringLiteral("[HTTPS://EXAMPLE.COM]"));
    // The blank between two links is a plain run of its own, and no empty runs appear at either
    // end.
    EXPECT_EQ(render("http://a.b http://c.d"), QStringLiteral("[http://a.b]| |[http://c.d]"));
    // What the parser rejects stays plain text, joined with its neighbours.
    EXPECT_EQ(render("x http://[oops y"), QStringLiteral("x http://[oops y"));
    // Only http and https become links. Other schemes stay in one plain run.
    EXPECT_EQ(render("javascript:alert(1) file:///etc/passwd"),
              QStringLiteral("javascript:alert(1) file:///etc/passwd"));
}

// A start outside the text moves to its end, and an end that is outside or before the start
// collapses onto the start, so nothing is deleted. With "abc" and 1 to 99 the name goes in at 1,
// giving "a @X bc". A blank is added in front unless the text is empty there or already has white
// space, and one always follows the name. The cursor lands after it: 1 + 4 = 5.
TEST(MentionTest, InsertionAtTheSelection) {
    struct Case {
        const char* text;
        int start;
        int end;
        const char* name;
        const char* expected;
        int cursor;
    } cases[] = {
        {"", 0, 0, "小明", "@小明 ", 4},
        {"hi", 2, 2, "Bob", "hi @Bob ", 8},
        {"hi ", 3, 3, "Bob", "hi @Bob ", 8},
        {"hi\n", 3, 3, "Bob", "hi\n@Bob ", 8},
        {"hello world", 6, 11, " Ann ", "hello @Ann ", 11},
        {"abc", -1, -1, "X", "abc @X ", 7},
        {"abc", 99, 1, "X", "abc @X ", 7},
        {"abc", 1, 99, "X", "a @X bc", 5},
        {"abcd", 3, 1, "X", "abc @X d", 7},
    };
    for (const Case& c : cases) {
        const auto result = insertMentionText(QString::fromUtf8(c.text), c.start, c.end, QString::fromUtf8(c.name));
        // Checked before use, because the result is an optional.
        ASSERT_TRUE(result) << c.text;
        EXPECT_EQ(result->text, QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(result->cursor, c.cursor) << c.text;
    }
    // A name that is empty after trimming inserts nothing and gives no result.
    EXPECT_FALSE(insertMentionText("abc", 0, 0, "   "));
}

TEST(AddFriendRuleTest, ByModeAndLevel) {
    // Mode 1 leaves adding to the owner alone, and mode 2 to admins and the owner. The other
    // numbers tried, a negative one included, are open to everyone. An absent mode is as strict as
    // mode 1, so an unknown setting does not open the group.
    struct Case {
        bool owner;
        bool adminOrOwner;
        std::optional<int> mode;
        bool allowed;
    } cases[] = {
        {false, false, 0, true},
        {false, false, -2, true},
        {false, false, 3, true},
        {false, false, 7, true},
        {false, false, 1, false},
        {false, true, 1, false},
        {true, true, 1, true},
        {false, false, std::nullopt, false},
        {true, true, std::nullopt, true},
        {false, false, 2, false},
        {false, true, 2, true},
        {true, true, 2, true},
    };
    for (const Case& c : cases) {
        // The -99 only marks an absent mode in the failure message and is not passed to the rule.
        EXPECT_EQ(canAddFriendFromGroup(c.owner, c.adminOrOwner, c.mode), c.allowed)
            << c.owner << c.adminOrOwner << c.mode.value_or(-99);
    }
}

}  // namespace
}  // namespace qv
