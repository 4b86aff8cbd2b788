/*
 * Parses a message's markdown with cmark-gfm and flattens the tree into block maps for the view.
 * renderMarkdownBlocks walks the tree with an iterator and hands each enter and exit event to a
 * BlockBuilder. The builder works in two modes: normally it tracks quotes, lists and tables, but
 * from the start of a paragraph, heading or table cell until its end it gathers styled text. Much
 * of what enter stores is used up by the matching exit, so the events must arrive in document
 * order. Source text is escaped before it joins the html, and link addresses go to a list of their
 * own.
 */
#include "im/content/markdown_blocks.h"

#include <QList>
#include <QRegularExpression>
#include <QVariantMap>
#include <cstring>
#include <memory>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include "im/content/content_types.h"
#include "im/content/message_text.h"

namespace qv {
namespace {

// Deeper nesting is drawn at this depth; more blocks than this are dropped,
// so a hostile message cannot make the view build without end.
constexpr int kMaxDrawnDepth = 6;
constexpr int kMaxBlocks = 2000;

// These deleters let unique_ptr return each cmark object to its own free function on every way out
// of the renderer, the early return included.
struct ParserDeleter {
    void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
    void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter {
    void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

// The cmark getters give null for a node that lacks the asked field; that becomes an empty string
// here.
QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Extension node types get their numbers at run time and cannot be switch cases, so they are told
// apart by type name.
bool isType(cmark_node* node, const char* name) {
    const char* t = cmark_node_get_type_string(node);
    return t && std::strcmp(t, name) == 0;
}

// The header row has a type of its own.
bool isRow(cmark_node* node) { return isType(node, "table_row") || isType(node, "table_header"); }

// Takes the leading word of the fence info: "python title=x" gives "python", "c++" gives "c", and
// info that starts with a symbol gives an empty string.
QString languageOf(const QString& info) {
    static const QRegularExpression word(QStringLiteral("^\\s*(\\w+)"));
    const auto m = word.match(info);
    return m.hasMatch() ? m.captured(1) : QString();
}

// Turns the tree events into blocks. One builder serves one document: counters, open lists and
// link numbers carry on from event to event and are not reset between documents.
class BlockBuilder {
public:
    QVariantList blocks;
    QStringList linkUrls;

    void enter(cmark_node* node) {
        // While text is being gathered, each node belongs to the open paragraph, heading or cell,
        // so the block switch below must not see it.
        if (inlineTarget_) {
            enterInline(node);
            return;
        }
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_BLOCK_QUOTE:
                ++quote_;
                break;
            case CMARK_NODE_LIST:
                // The list's start number seeds its counter, so a list written from 3 is numbered
                // 3, 4, 5. Bullet lists carry a number too, but it is not read.
                lists_.append({cmark_node_get_list_type(node) == CMARK_ORDERED_LIST, cmark_node_get_list_start(node)});
                break;
            case CMARK_NODE_ITEM:
                enterItem(node);
                break;
            case CMARK_NODE_PARAGRAPH:
            case CMARK_NODE_HEADING:
                // Starts text mode: the buffer is emptied, and the node is remembered so that exit
                // can tell its end from the end of a nested inline node.
                html_.clear();
                inlineTarget_ = &html_;
                inlineRoot_ = node;
                break;
            case CMARK_NODE_CODE_BLOCK: {
                QString code = fromUtf8(cmark_node_get_literal(node));
                // cmark ends the literal with a newline, which would draw as an empty last line.
                // One is removed; blank lines typed before it stay.
                if (code.endsWith(u'\n')) code.chop(1);
                QVariantMap block = base(QStringLiteral("code"));
                block.insert(QStringLiteral("code"), code);
                block.insert(QStringLiteral("language"), languageOf(fromUtf8(cmark_node_get_fence_info(node))));
                add(block);
                break;
            }
            case CMARK_NODE_HTML_BLOCK: {
                QString literal = fromUtf8(cmark_node_get_literal(node));
                while (literal.endsWith(u'\n')) literal.chop(1);
                // Escaping comes first. Were the newlines replaced before it, the <br> tags would
                // be escaped as well and show as text.
                emitText(escapeForStyledText(literal).replace(u'\n', QStringLiteral("<br>")), 0);
                break;
            }
            case CMARK_NODE_THEMATIC_BREAK:
                add(base(QStringLiteral("rule")));
                break;
            default:
                if (isType(node, "table")) {
                    // Starts a fresh table. Its cells collect into row_, its rows into
                    // tableHeader_ or tableRows_, and the block is added when the table closes.
                    table_ = QVariantMap{};
                    tableHeader_.clear();
                    tableRows_.clear();
                    table_.insert(QStringLiteral("columns"),
                                  static_cast<int>(cmark_gfm_extensions_get_table_columns(node)));
                } else if (isRow(node)) {
                    row_.clear();
                    rowIsHeader_ = cmark_gfm_extensions_get_table_row_is_header(node) != 0;
                } else if (isType(node, "table_cell")) {
                    html_.clear();
                    inlineTarget_ = &html_;
                    inlineRoot_ = node;
                }
                break;
        }
    }

    // Mirrors enter. Leaf nodes such as code blocks, rules and plain text never arrive here, so
    // enter must deal with them completely.
    void exit(cmark_node* node) {
        if (inlineTarget_) {
            // Only the end of the node that started text mode finishes it; ends of bold, links and
            // the like just close their tags.
            if (node == inlineRoot_) {
                finishInline(node);
            } else {
                exitInline(node);
            }
            return;
        }
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_BLOCK_QUOTE:
                --quote_;
                break;
            case CMARK_NODE_LIST:
                if (!lists_.isEmpty()) lists_.removeLast();
                break;
            case CMARK_NODE_ITEM:
                // A marker still waiting means that no text block of this item took it.
                if (pendingMarker_) {
                    emitText(QString(), 0);  // an empty item still shows its marker
                }
                break;
            default:
                if (isRow(node)) {
                    if (rowIsHeader_)
                        tableHeader_ = row_;
                    else
                        tableRows_.append(QVariant(row_));
                } else if (isType(node, "table")) {
                    QVariantMap block = base(QStringLiteral("table"));
                    block.insert(QStringLiteral("columns"), table_.value(QStringLiteral("columns")));
                    block.insert(QStringLiteral("header"), tableHeader_);
                    block.insert(QStringLiteral("rows"), tableRows_);
                    add(block);
                }
                break;
        }
    }

private:
    struct ListState {
        bool ordered = false;
        int next = 1;
    };

    // The fields shared by all blocks. Text directly in a top-level list has indent 1, and nine
    // nested lists give 6 because of the cap. The real depth stays in lists_ and quote_, so
    // leaving a level still counts correctly.
    QVariantMap base(const QString& kind) const {
        return {{QStringLiteral("kind"), kind},
                {QStringLiteral("quote"), std::min(quote_, kMaxDrawnDepth)},
                {QStringLiteral("indent"), std::min(static_cast<int>(lists_.size()), kMaxDrawnDepth)}};
    }

    // Blocks past the cap are dropped silently while the walk goes on, so list numbers and link
    // places keep advancing.
    void add(const QVariantMap& block) {
        if (blocks.size() < kMaxBlocks) blocks.append(block);
    }

    // Adds no block itself. It leaves the marker and task state for the next text block, since the
    // item's text arrives later as a child paragraph.
    void enterItem(cmark_node* node) {
        QString marker = QStringLiteral("•");
        if (!lists_.isEmpty() && lists_.last().ordered) {
            // The number is used and then raised: a list starting at 3 gives "3." and leaves 4 for
            // its next item. A nested list has its own entry, so the outer count resumes after it.
            marker = QString::number(lists_.last().next++) + u'.';
        }
        pendingMarker_ = marker;
        // A task item still has the item node type; only its type name differs. The result is -1
        // for a plain item, 0 for an open task and 1 for a done one.
        pendingTask_ = isType(node, "tasklist") ? (cmark_gfm_extensions_get_tasklist_item_checked(node) ? 1 : 0) : -1;
    }

    // Chooses the kind in a fixed order: a heading level wins, then a waiting marker makes an
    // item, and anything else is a paragraph.
    void emitText(const QString& html, int headingLevel) {
        QVariantMap block;
        if (headingLevel > 0) {
            block = base(QStringLiteral("heading"));
            block.insert(QStringLiteral("level"), headingLevel);
        } else if (pendingMarker_) {
            block = base(QStringLiteral("item"));
            block.insert(QStringLiteral("marker"), *pendingMarker_);
            block.insert(QStringLiteral("task"), pendingTask_);
            // Cleared so that the marker shows once. A second paragraph in the same item becomes a
            // plain paragraph at the same indent.
            pendingMarker_.reset();
        } else {
            block = base(QStringLiteral("paragraph"));
        }
        block.insert(QStringLiteral("html"), html);
        add(block);
    }

    void finishInline(cmark_node* node) {
        // Leaving text mode here lets the next event reach the block switches again.
        inlineTarget_ = nullptr;
        inlineRoot_ = nullptr;
        links_.clear();
        if (isType(node, "table_cell")) {
            // A cell joins its row instead of becoming a block; the row is stored when it closes.
            row_.append(html_);
            return;
        }
        const bool heading = cmark_node_get_type(node) == CMARK_NODE_HEADING;
        emitText(html_, heading ? cmark_node_get_heading_level(node) : 0);
    }

    void enterInline(cmark_node* node) {
        QString& out = *inlineTarget_;
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_TEXT:
            case CMARK_NODE_HTML_INLINE:
                // Inline HTML takes the same path as plain text, so a typed <b> shows as those
                // characters and is not styled.
                out += escapeForStyledText(fromUtf8(cmark_node_get_literal(node)));
                break;
            case CMARK_NODE_CODE:
                out += QStringLiteral("<font face=\"monospace\">") +
                       escapeForStyledText(fromUtf8(cmark_node_get_literal(node))) + QStringLiteral("</font>");
                break;
            case CMARK_NODE_SOFTBREAK:
                // A line break without markup in the source is only wrapping, so the words run on
                // with a space.
                out += u' ';
                break;
            case CMARK_NODE_LINEBREAK:
                out += QStringLiteral("<br>");
                break;
            case CMARK_NODE_EMPH:
                out += QStringLiteral("<i>");
                break;
            case CMARK_NODE_STRONG:
                out += QStringLiteral("<b>");
                break;
            case CMARK_NODE_LINK: {
                const QString url = fromUtf8(cmark_node_get_url(node));
                const bool open = isHttpUrl(url);
                if (open) {
                    // The size before the append is the new link's place: the first link gets href
                    // "0" and its address lands at index 0. Both lines must stay together and in
                    // this order.
                    out += QStringLiteral("<a href=\"%1\">").arg(linkUrls.size());
                    linkUrls.append(url);
                }
                // Refused links are recorded too, so that the exit knows whether an <a> was
                // opened. A mailto link, for instance, shows its text without a tag.
                links_.append(open);
                break;
            }
            case CMARK_NODE_FOOTNOTE_REFERENCE:
                out += u'[' + escapeForStyledText(fromUtf8(cmark_node_get_literal(node))) + u']';
                break;
            default:
                if (isType(node, "strikethrough")) out += QStringLiteral("<s>");
                break;  // pictures: only their description (the children) shows
        }
    }

    void exitInline(cmark_node* node) {
        QString& out = *inlineTarget_;
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_EMPH:
                out += QStringLiteral("</i>");
                break;
            case CMARK_NODE_STRONG:
                out += QStringLiteral("</b>");
                break;
            case CMARK_NODE_LINK:
                // Takes the flag pushed on entry and closes the tag only if one was written, which
                // keeps the markup balanced.
                if (!links_.isEmpty() && links_.takeLast()) out += QStringLiteral("</a>");
                break;
            default:
                if (isType(node, "strikethrough")) out += QStringLiteral("</s>");
                break;
        }
    }

    int quote_ = 0;
    QList<ListState> lists_;
    // Set from an item's start until a text block takes it; empty at other times.
    std::optional<QString> pendingMarker_;
    int pendingTask_ = -1;
    QString html_;
    // Doubles as the mode switch: null outside text, otherwise pointing at this object's own
    // html_.
    QString* inlineTarget_ = nullptr;
    // Borrowed from the document tree, which must outlive the walk.
    cmark_node* inlineRoot_ = nullptr;
    QList<bool> links_;
    QVariantMap table_;
    QVariantList tableHeader_;
    QVariantList tableRows_;
    QVariantList row_;
    bool rowIsHeader_ = false;
};

// An extension that is not found is skipped, and its syntax then stays ordinary text.
void attach(cmark_parser* parser, const char* name) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
        cmark_parser_attach_syntax_extension(parser, ext);
    }
}

}  // namespace

// Goes through the source once, so an ampersand it writes is not escaped again. "a<b" becomes
// "a&lt;b", and a typed "&lt;" becomes "&amp;lt;", which shows as it was typed.
QString escapeForStyledText(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'&':
                out += QLatin1String("&amp;");
                break;
            case u'<':
                out += QLatin1String("&lt;");
                break;
            case u'>':
                out += QLatin1String("&gt;");
                break;
            case u'"':
                out += QLatin1String("&quot;");
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

QString markdownSourceFor(const QString& text, bool senderIsBot) {
    return senderIsBot ? text : escapeHtmlOutsideCodeFences(text);
}

QVariantList renderMarkdownBlocks(const QString& source, QStringList* linkUrls) {
    // The static initialiser registers the extensions once per process, before the first lookup by
    // name in attach.
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    (void)registered;
    std::unique_ptr<cmark_parser, ParserDeleter> parser(
        cmark_parser_new(CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES));
    // Extensions must be attached before text is fed, because they take part in the parsing.
    for (const char* ext : {"table", "strikethrough", "autolink", "tasklist"}) {
        attach(parser.get(), ext);
    }
    const QByteArray utf8 = source.toUtf8();
    // The length is in bytes of the UTF-8 form, not in characters of the QString.
    cmark_parser_feed(parser.get(), utf8.constData(), static_cast<size_t>(utf8.size()));
    std::unique_ptr<cmark_node, NodeDeleter> doc(cmark_parser_finish(parser.get()));
    if (!doc) {
        return {};
    }
    BlockBuilder builder;
    // Declared after the document so that it is freed first; it walks nodes the document owns.
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(doc.get()));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        if (node == doc.get()) continue;
        if (event == CMARK_EVENT_ENTER) {
            builder.enter(node);
            // Leaf blocks without children get no exit event of their own.
        } else if (event == CMARK_EVENT_EXIT) {
            builder.exit(node);
        }
    }
    // Replaces the caller's list, since the href numbers count from 0 for each call. When no
    // document came back, the early return leaves that list untouched.
    if (linkUrls) *linkUrls = builder.linkUrls;
    return builder.blocks;
}

}  // namespace qv
