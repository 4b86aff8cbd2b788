// Fuzz target of the message content parsers: previews, bubble dispatch,
// media readers, link and Markdown detection, the Markdown renderer and the
// code highlighter, all fed the same hostile text.

#include <QRegularExpression>
#include <QString>
#include <cstdlib>

#include "fuzz_targets.h"
#include "im/content/code_highlighter.h"
#include "im/content/content_types.h"
#include "im/content/markdown_blocks.h"
#include "im/content/media_content.h"
#include "im/content/message_text.h"

namespace qv::fuzz {
namespace {

// Markup in rendered text is only what the renderer writes itself.
bool onlyOwnMarkup(const QString& html) {
    // A match runs from a '<' to the nearest '>', so escaped text such as &lt;img&gt; gives none,
    // while a raw <img src=x> is caught and then has to pass the list below.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression allowed(
        QStringLiteral("^(</?(b|i|s|pre)>|<br>|<font face=\"monospace\">|<font color=\"#[0-9A-F]{6}\">|</font>|"
                       "<a href=\"\\d+\">|</a>)$"));
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        if (!allowed.match(it.next().captured()).hasMatch()) {
            return false;
        }
    }
    return true;
}

// A key the block lacks reads as an empty string, an empty list or 0, so one set of checks serves
// blocks with and without a table.
bool blocksAreSafe(const QVariantList& blocks) {
    for (const QVariant& value : blocks) {
        const QVariantMap block = value.toMap();
        if (!onlyOwnMarkup(block.value(QStringLiteral("html")).toString())) return false;
        for (const QVariant& cell : block.value(QStringLiteral("header")).toList()) {
            if (!onlyOwnMarkup(cell.toString())) return false;
        }
        for (const QVariant& row : block.value(QStringLiteral("rows")).toList()) {
            for (const QVariant& cell : row.toList()) {
                if (!onlyOwnMarkup(cell.toString())) return false;
            }
        }
        // Depths up to 6 pass and 7 fails; this holds the renderer to a bound however deeply the
        // input nests.
        if (block.value(QStringLiteral("quote")).toInt() > 6 || block.value(QStringLiteral("indent")).toInt() > 6) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Returns false at the first broken promise. Results cast to void are not judged: those calls only
// have to come back without a crash or sanitizer report.
bool contentParsersHold(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    NoMeetingStates meetings;
    // The same text is tried under 23 type numbers, including a negative one, so each parser also
    // meets content that was never meant for its type.
    for (int type = -1; type <= 21; ++type) {
        // Null and empty differ here: an empty preview passes, a null QString fails.
        if (messagePreviewText(text, type, meetings).isNull()) return false;
        const QVariantMap message{{QStringLiteral("contentType"), type},
                                  {QStringLiteral("content"), text},
                                  {QStringLiteral("replyTo"), QVariantMap{{QStringLiteral("contentType"), type},
                                                                          {QStringLiteral("content"), text}}}};
        (void)chooseMessageBubble(message);
        (void)replyQuoteText(message.value(QStringLiteral("replyTo")).toMap(), meetings);
    }
    const QVariantMap message{{QStringLiteral("content"), text}};
    (void)parseCardContent(message);
    (void)mediaContentSize(message);
    (void)videoThumbnailUrl(message);
    // The status text needs a parsed record, so it is reached only for input that parses as one.
    if (const auto record = parseCallRecord(text)) {
        (void)callRecordStatusText(*record, true);
    }
    (void)isDiceContent(text);
    (void)isHttpUrl(text);
    (void)fileExtensionOf(text);
    (void)mediaContentMimeType(text, true);
    (void)containsHtmlTag(text);
    (void)containsLinkForGroupBlock(text);
    (void)looksLikeMarkdown(text);

    // Runs put back together give the text; every link run is a web address.
    QString joined;
    for (const TextRun& run : linkifyText(text)) {
        if (run.link && !isHttpUrl(run.text)) return false;
        joined += run.text;
    }
    // A character lost, doubled or changed by the split shows up here. For empty input the null
    // joined string still equals the empty text.
    if (joined != text) return false;

    if (!blocksAreSafe(renderMarkdownBlocks(markdownSourceFor(text, false)))) return false;
    if (!blocksAreSafe(renderMarkdownBlocks(markdownSourceFor(text, true)))) return false;
    return onlyOwnMarkup(highlightCode(text, QStringLiteral("cpp"))) &&
           onlyOwnMarkup(highlightCode(text, QStringLiteral("sql")));
}

}  // namespace qv::fuzz

#ifdef QV_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qv::fuzz::contentParsersHold(data, size)) {
        // Aborting turns a false answer into a crash, which libFuzzer reports together with the
        // input.
        std::abort();
    }
    return 0;
}
#endif
