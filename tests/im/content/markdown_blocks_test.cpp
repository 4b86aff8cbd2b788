/*
 * Checks how markdown source becomes a flat list of block maps, and how code text becomes coloured
 * html. Each block is a QVariantMap with a kind and fields that depend on it, such as html,
 * marker, task, quote or code. A person's text first goes through markdownSourceFor, which escapes
 * tags, and then through renderMarkdownBlocks. Link targets leave by a separate list, and the html
 * carries just their index. A shared helper compares the tags in rendered html with a short list
 * of permitted ones.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "im/content/code_highlighter.h"
#include "im/content/markdown_blocks.h"

namespace qv {
namespace {

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. With no blocks the caller gets an empty map, so its own checks fail
// instead of reading past the end.
QVariantMap only(const QVariantList& blocks) {
    EXPECT_EQ(blocks.size(), 1);
    return blocks.isEmpty() ? QVariantMap{} : blocks.first().toMap();
}

// Joins the kinds into one string, so a single comparison covers both the number of blocks and
// their order.
QString kinds(const QVariantList& blocks) {
    QStringList k;
    for (const QVariant& b : blocks) k << b.toMap().value("kind").toString();
    return k.join(u',');
}

// Everything in a rendered html is either our own markup or escaped text.
void expectOnlyOwnMarkup(const QString& html) {
    // Finds each stretch from "<" to the next ">". Escaped text has "&lt;" instead and does not
    // match, so what is found here is real markup.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    // Each alternative is anchored at both ends, so a permitted tag with an extra attribute fails.
    // An href may hold digits only, never an address. A new tag or a lower-case colour in the
    // renderer needs a change here too.
    static const QRegularExpression allowed(
        QStringLiteral("^</?(b|i|s|pre)>$|^<br>$|^<font face=\"monospace\">$|^<font color=\"#[0-9A-F]{6}\">$|^</font>$|"
                       "^<a href=\"\\d+\">$|^</a>$"));
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QString t = it.next().captured();
        EXPECT_TRUE(allowed.match(t).hasMatch())
            << "unexpected markup " << t.toStdString() << " in " << html.toStdString();
    }
}

TEST(MarkdownBlocksTest, TableWithHeaderAndCells) {
    const auto table = only(renderMarkdownBlocks("| 名称 | 值 |\n|---|:-:|\n| **a** | 1 |\n| b | ~~2~~ |"));
    EXPECT_EQ(table.value("kind"), "table");
    // The delimiter row sets up the table but is not counted among the rows. Body cells arrive as
    // rendered html, with bold as <b> and strikethrough as <s>.
    EXPECT_EQ(table.value("columns").toInt(), 2);
    EXPECT_EQ(table.value("header").toStringList(), (QStringList{"名称", "值"}));
    const QVariantList rows = table.value("rows").toList();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toStringList(), (QStringList{"<b>a</b>", "1"}));
    EXPECT_EQ(rows[1].toStringList(), (QStringList{"b", "<s>2</s>"}));
}

TEST(MarkdownBlocksTest, TaskListsOrderedListsAndQuotes) {
    const QVariantList blocks =
        renderMarkdownBlocks("- [x] done\n- [ ] open\n- plain\n\n3. three\n4. four\n\n> quoted\n>> deeper");
    EXPECT_EQ(kinds(blocks), "item,item,item,item,item,paragraph,paragraph");
    // The task field has three values: 1 for a ticked box, 0 for an open one and -1 for an item
    // without a box.
    EXPECT_EQ(blocks[0].toMap().value("task").toInt(), 1);
    EXPECT_EQ(blocks[1].toMap().value("task").toInt(), 0);
    EXPECT_EQ(blocks[2].toMap().value("task").toInt(), -1);
    EXPECT_EQ(blocks[2].toMap().value("marker"), "•");
    // Ordered items keep the numbering of the source, so a list that starts at 3 goes on with 4.
    EXPECT_EQ(blocks[3].toMap().value("marker"), "3.");
    EXPECT_EQ(blocks[4].toMap().value("marker"), "4.");
    // The quote field is the nesting depth. The second line opens a deeper quote and so becomes a
    // paragraph of its own.
    EXPECT_EQ(blocks[5].toMap().value("quote").toInt(), 1);
    EXPECT_EQ(blocks[6].toMap().value("quote").toInt(), 2);
}

TEST(MarkdownBlocksTest, HeadingsRulesCodeAndSoftBreaks) {
    const QVariantList blocks =
        renderMarkdownBlocks("## 标题\n\nline one\nline two  \nhard\n\n---\n\n```sql\nSELECT 1;\n```\n\n```\nraw\n```");
    EXPECT_EQ(kinds(blocks), "heading,paragraph,rule,code,code");
    EXPECT_EQ(blocks[0].toMap().value("level").toInt(), 2);
    // A plain line break inside a paragraph turns into a space, while two blanks before the break
    // make it a <br>.
    EXPECT_EQ(blocks[1].toMap().value("html"), "line one line two<br>hard");
    // The line break before the closing fence is not part of the code.
    EXPECT_EQ(blocks[3].toMap().value("code"), "SELECT 1;");
    EXPECT_EQ(blocks[3].toMap().value("language"), "sql");
    EXPECT_EQ(blocks[4].toMap().value("language"), "");
}

TEST(MarkdownBlocksTest, LinksOpenOnlyForWebAddresses) {
    // A link's href is its place among the addresses, which are kept as
    // written: "&" in one is no "&amp;" when it opens.
    struct Case {
        const char* source;
        const char* html;
        QStringList urls;
    } cases[] = {
        {"[site](https://example.com/a)", "<a href=\"0\">site</a>", {"https://example.com/a"}},
        {"[x](javascript:alert(1))", "x", {}},
        {"[f](file:///etc/passwd)", "f", {}},
        {"[s](smb://host/share)", "s", {}},
        {"<quorvane://open>", "quorvane://open", {}},
        {"visit www.example.com now", "visit <a href=\"0\">www.example.com</a> now", {"http://www.example.com"}},
        {"see https://a.cn/x?q=1&r=2", "see <a href=\"0\">https://a.cn/x?q=1&amp;r=2</a>", {"https://a.cn/x?q=1&r=2"}},
        {"[q](https://a.com/\"onmouseover=x)", "q", {}},
        {"[a](https://a.cn) [b](ftp://b) [c](https://c.cn)",
         "<a href=\"0\">a</a> b <a href=\"1\">c</a>",
         {"https://a.cn", "https://c.cn"}},
    };
    for (const Case& c : cases) {
        QStringList urls;
        const auto block = only(renderMarkdownBlocks(QString::fromUtf8(c.source), &urls));
        EXPECT_EQ(block.value("html").toString(), QString::fromUtf8(c.html)) << c.source;
        EXPECT_EQ(urls, c.urls) << c.source;
        expectOnlyOwnMarkup(block.value("html").toString());
    }
}

TEST(MarkdownBlocksTest, RawHtmlAndPicturesShowAsText) {
    // A bot's source arrives unescaped: its HTML still reaches the view as text.
    const QVariantList blocks = renderMarkdownBlocks(
        "<div onclick=\"x()\">block</div>\n\ninline <b>bold</b> <img src=\"http://evil/p.png\">\n\n"
        "![tracker](https://evil.example/pixel.gif) and ![local](file:///home/u/secret.png)");
    // Must stop on a wrong count, as the lines below index the blocks directly.
    ASSERT_EQ(blocks.size(), 3);
    EXPECT_EQ(blocks[0].toMap().value("html"), "&lt;div onclick=&quot;x()&quot;&gt;block&lt;/div&gt;");
    EXPECT_EQ(blocks[1].toMap().value("html"),
              "inline &lt;b&gt;bold&lt;/b&gt; &lt;img src=&quot;http://evil/p.png&quot;&gt;");
    // A picture shrinks to its alternative text whether its address is on the web or on the local
    // disk, so rendering gives the view nothing to load.
    EXPECT_EQ(blocks[2].toMap().value("html"), "tracker and local");
    for (const QVariant& b : blocks) {
        expectOnlyOwnMarkup(b.toMap().value("html").toString());
        EXPECT_FALSE(b.toMap().value("html").toString().contains("<img"));
    }
}

TEST(MarkdownBlocksTest, PersonsTextIsEscapedOutsideFencesAndBotsTextIsNot) {
    const QString text = QStringLiteral("<b>x</b> `<i>y</i>`\n```\n<u>z</u>\n```");
    // With false the text is treated as a person's: tags are escaped in inline code too, and only
    // the fenced part keeps its brackets. With true it comes back unchanged.
    EXPECT_EQ(markdownSourceFor(text, false),
              QStringLiteral("&lt;b&gt;x&lt;/b&gt; `&lt;i&gt;y&lt;/i&gt;`\n```\n<u>z</u>\n```"));
    EXPECT_EQ(markdownSourceFor(text, true), text);
    // The escaped entities show as the angle brackets, never as markup.
    const QVariantList blocks = renderMarkdownBlocks(markdownSourceFor(text, false));
    ASSERT_EQ(blocks.size(), 2);
    // In running text markdown decodes "&lt;" and the renderer escapes it again, so it looks the
    // same. Inside a code span entities are literal, so the "&" itself is escaped and "&lt;"
    // becomes "&amp;lt;".
    EXPECT_EQ(blocks[0].toMap().value("html"),
              "&lt;b&gt;x&lt;/b&gt; <font face=\"monospace\">&amp;lt;i&amp;gt;y&amp;lt;/i&amp;gt;</font>");
    EXPECT_EQ(blocks[1].toMap().value("code"), "<u>z</u>");
}

TEST(MarkdownBlocksTest, DeepNestingIsCappedAndBlockCountBounded) {
    const auto deep = renderMarkdownBlocks(QString(3000, u'>') + QStringLiteral(" bottom"));
    ASSERT_FALSE(deep.isEmpty());
    // The source nests 3000 quotes, but the depth handed to the view stays at 6 or less. The text
    // still has to yield at least one block.
    EXPECT_LE(deep.last().toMap().value("quote").toInt(), 6);
    QString lists;
    // Each line is indented two blanks more than the one before, up to 398, to push the list depth
    // well past the cap.
    for (int i = 0; i < 200; ++i) lists += QString(i * 2, u' ') + QStringLiteral("- x\n");
    for (const QVariant& b : renderMarkdownBlocks(lists)) {
        EXPECT_LE(b.toMap().value("indent").toInt(), 6);
    }
    // The source holds 3000 rules, more than the 2000 blocks one text may produce.
    EXPECT_LE(renderMarkdownBlocks(QStringLiteral("---\n\n").repeated(3000)).size(), 2000);
}

TEST(CodeHighlighterTest, ColoursKnownLanguagesAndKeepsOthersPlain) {
    const QString sql = highlightCode("SELECT name FROM t -- note\nWHERE id = 'x<y' AND n = 42", "sql");
    EXPECT_TRUE(sql.contains("<b><font color=\"#333333\">SELECT</font></b>"));
    EXPECT_TRUE(sql.contains("<i><font color=\"#999988\">-- note</font></i>"));
    // The "<" inside the string is escaped without splitting the token, so one colour covers the
    // whole literal.
    EXPECT_TRUE(sql.contains("<font color=\"#DD1144\">'x&lt;y'</font>"));
    EXPECT_TRUE(sql.contains("<font color=\"#008080\">42</font>"));
    expectOnlyOwnMarkup(sql);
    // With no language the text is still escaped, its tab becomes blanks and it is wrapped in
    // <pre>. An unknown language name gives the same plain form.
    EXPECT_EQ(highlightCode("a\tb <c>", ""), QStringLiteral("<pre>a        b &lt;c&gt;</pre>"));
    EXPECT_EQ(highlightCode("if x", "brainfuck"), QStringLiteral("<pre>if x</pre>"));
    EXPECT_EQ(codeLanguageLabel("sql"), QStringLiteral("SQL"));
    // Unclosed strings and comments end at the text's end.
    expectOnlyOwnMarkup(highlightCode("/* open \"str", "cpp"));
    expectOnlyOwnMarkup(highlightCode("\"open", "js"));
}

}  // namespace
}  // namespace qv
