#include "ui/messages/message_row.h"

#include <QFontDatabase>

#include "core/sdk/html_text.h"
#include "core/sdk/payload_readers.h"
#include "im/content/code_highlighter.h"
#include "im/content/content_types.h"
#include "im/content/markdown_blocks.h"
#include "im/content/media_content.h"
#include "im/content/message_text.h"

namespace qv::ui {
namespace {

// The first colour emoji family the system has: emoji are drawn from it
// before the text font, whose own emoji glyphs (if any) are monochrome.
QString emojiFamily() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"Noto Color Emoji", "Segoe UI Emoji", "Apple Color Emoji"}) {
            if (installed.contains(QLatin1String(name))) return QString::fromLatin1(name);
        }
        return QStringLiteral("Noto Color Emoji");
    }();
    return family;
}

bool isEmojiPart(char32_t c, bool inRun) {
    if (c >= 0x1F000 && c <= 0x1FAFF) return true;  // pictographs, flags, skin tones
    if (c >= 0x2600 && c <= 0x27BF) return true;    // symbols and dingbats
    if (c == 0x2B50 || c == 0x2B55 || c == 0x2B1B || c == 0x2B1C || c == 0x231A || c == 0x231B) return true;
    // Joiners, selectors and keycaps only continue a sequence.
    return inRun && (c == 0x200D || c == 0xFE0F || c == 0x20E3 || (c >= 0xE0020 && c <= 0xE007F));
}

}  // namespace

QString withEmojiFont(const QString& html) {
    QString out;
    out.reserve(html.size());
    bool inRun = false;
    const QList<uint> points = html.toUcs4();
    for (const uint point : points) {
        const char32_t c = point;
        const bool emoji = isEmojiPart(c, inRun);
        if (emoji && !inRun) out += QStringLiteral("<font face=\"") + emojiFamily() + QStringLiteral("\">");
        if (!emoji && inRun) out += QStringLiteral("</font>");
        inRun = emoji;
        out += QString::fromUcs4(&c, 1);
    }
    if (inRun) out += QStringLiteral("</font>");
    return out;
}

namespace {

// The markup's links name their address by its place in linkUrls: an href
// holds no address, so one with "&" or a quote opens exactly as written.
QVariantList runsOf(const QString& text, QString* html, QStringList* linkUrls) {
    QVariantList runs;
    for (const TextRun& run : linkifyText(text)) {
        runs.append(QVariantMap{{QStringLiteral("text"), run.text}, {QStringLiteral("link"), run.link}});
        // Only this markup reaches the view; the text itself is escaped.
        const QString shown = withEmojiFont(escapeForStyledText(run.text).replace(u'\n', QStringLiteral("<br>")));
        if (run.link) {
            *html += QStringLiteral("<a href=\"%1\">").arg(linkUrls->size()) + shown + QStringLiteral("</a>");
            linkUrls->append(run.text);
        } else {
            *html += shown;
        }
    }
    return runs;
}

// Where a picture or video of the message is loaded from: a web address
// always; anything else is a path on this machine, which only the user's
// own message still being sent may name (its file is being uploaded).
// Any other message naming a local path loads nothing.
QString mediaSource(const QString& url, const QVariantMap& message) {
    if (url.isEmpty() || isHttpUrl(url)) return url;
    return isOwnUnconfirmed(message) ? url : QString();
}

// The texts of a Markdown block (its html, a table's cells) with their
// emoji in the colour font.
void withEmojiFontIn(QVariantMap& block) {
    const auto html = QStringLiteral("html");
    if (block.contains(html)) block.insert(html, withEmojiFont(block.value(html).toString()));
    const auto cells = [](const QVariant& list) {
        QVariantList out;
        for (const QVariant& cell : list.toList()) out.append(withEmojiFont(cell.toString()));
        return out;
    };
    if (block.contains(QStringLiteral("header"))) {
        block.insert(QStringLiteral("header"), cells(block.value(QStringLiteral("header"))));
        QVariantList rows;
        for (const QVariant& row : block.value(QStringLiteral("rows")).toList()) rows.append(QVariant(cells(row)));
        block.insert(QStringLiteral("rows"), rows);
    }
}

// The end of a text cut for its bubble, after the last character shown.
const QString kCutMark = QStringLiteral("…");
const QString kCutNote = QStringLiteral("（消息过长，仅显示前 %1 字，复制可得全文）");

void addBody(MessageContentView& view, const QString& whole, bool senderIsBot, bool forceMarkdown) {
    const QString text = bubbleText(whole);
    const bool cut = text.size() < whole.size();
    view.textCut = cut;
    const bool markdown = forceMarkdown || looksLikeMarkdown(text);
    view.isMarkdown = markdown;
    if (markdown) {
        QStringList linkUrls;
        QVariantList blocks = renderMarkdownBlocks(markdownSourceFor(text, senderIsBot), &linkUrls);
        for (QVariant& value : blocks) {
            QVariantMap block = value.toMap();
            withEmojiFontIn(block);
            value = block;
            if (block.value(QStringLiteral("kind")) == QLatin1String("code")) {
                const QString language = block.value(QStringLiteral("language")).toString();
                block.insert(QStringLiteral("highlighted"),
                             highlightCode(block.value(QStringLiteral("code")).toString(), language));
                block.insert(QStringLiteral("languageLabel"), codeLanguageLabel(language));
                value = block;
            }
        }
        if (cut) {
            blocks.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("paragraph")},
                                      {QStringLiteral("html"), kCutMark + kCutNote.arg(text.size())}});
        }
        view.markdownBlocks = blocks;
        view.linkUrls = linkUrls;
    } else {
        QString html;
        QStringList linkUrls;
        view.linkRuns = runsOf(text, &html, &linkUrls);
        if (cut) html += kCutMark + QStringLiteral("<br>") + kCutNote.arg(text.size());
        view.bodyHtml = html;
        view.linkUrls = linkUrls;
    }
}

void addCallRecord(MessageContentView& view, const QVariantMap& message, bool isMe) {
    const auto record = parseCallRecord(contentOfMessage(message));
    view.callValid = record.has_value();
    if (record) {
        view.callIsVideo = record->isVideo();
        view.callType = record->callType;
        view.callTitle = record->isVideo() ? QStringLiteral("视频通话") : QStringLiteral("语音通话");
        view.callStatus = callRecordStatusText(*record, isMe);
    }
}

void addPictureOrVideo(MessageContentView& view, const QVariantMap& message, const BubbleChoice& choice, bool isMe) {
    const QString source = mediaSource(choice.url, message);
    view.mediaUrl = source;
    view.mediaIsLocal = !source.isEmpty() && !isHttpUrl(source);
    // The content itself: enciphered pictures are asked of the
    // image provider by their descriptor.
    QVariantMap media = decodeContentMap(contentOfMessage(message)).value_or(QVariantMap());
    for (const char* key : {"url", "thumbnailUrl", "thumbnail", "proxyThumbUrl"}) {
        const QString address = toStringOrEmpty(media.value(QLatin1String(key)));
        if (!address.isEmpty() && mediaSource(address, message).isEmpty()) media.remove(QLatin1String(key));
    }
    view.media = media;
    view.hasMedia = true;
    const auto size = mediaContentSize(message);
    view.mediaAspect = size ? size->first / size->second : 0.0;
    if (choice.kind == BubbleKind::video) {
        const QString poster = mediaSource(videoThumbnailUrl(message).value_or(QString()), message);
        view.posterUrl = poster;
        view.posterIsLocal = !poster.isEmpty() && !isHttpUrl(poster);
    }
    const bool overlay = isMe && showsUploadOverlay(message);
    view.uploadOverlay = overlay;
    if (overlay) {
        const double p = message.value(QStringLiteral("uploadProgress")).toDouble();
        view.uploadProgress = std::clamp(p, 0.0, 1.0);
        view.uploadPercent = uploadPercentText(p);
    }
}

void addFileCard(MessageContentView& view, const QVariantMap& message, const BubbleChoice& choice, int type,
                 MeetingStates& meetings) {
    view.fileName = choice.name;
    view.fileSize = choice.size;
    view.fileUrl = choice.url;
    // Kept as given (absent, or a number): the card tells "uploading"
    // from "uploaded" by it.
    if (message.contains(QStringLiteral("uploadProgress"))) {
        view.fileUploadProgress = message.value(QStringLiteral("uploadProgress")).toDouble();
    }
    view.bodyHtml = escapeForStyledText(messagePreviewText(contentOfMessage(message), type, meetings));
}

void addSticker(MessageContentView& view, const QVariantMap& message, const BubbleChoice& choice) {
    // An address without its scheme is fetched over https; a path
    // is shown only for the sender's own copy before it is sent.
    QString address = choice.url;
    if (address.startsWith(QLatin1String("//"))) address.prepend(QStringLiteral("https:"));
    const QString source = mediaSource(address, message);
    view.mediaUrl = source;
    view.mediaIsLocal = !source.isEmpty() && !isHttpUrl(source);
}

void addMeetingCard(MessageContentView& view, const QVariantMap& message, int type, MeetingStates& meetings) {
    // The card (a page of the meetings feature) reads the content
    // itself; the preview stays for a client without that card.
    view.meetingContent = textOfMessage(message);
    view.meetingSenderName = toStringOrEmpty(message.value(QStringLiteral("senderName")));
    view.previewText = messagePreviewText(contentOfMessage(message), type, meetings);
    view.bodyHtml = escapeForStyledText(view.previewText);
}

void addPreview(MessageContentView& view, const QVariantMap& message, int type, MeetingStates& meetings) {
    // Bubbles without a kind of their own show the one-line preview.
    view.previewText = messagePreviewText(contentOfMessage(message), type, meetings);
    view.bodyHtml = escapeForStyledText(view.previewText);
    // The card bubbles (red packets, transfers, wallet notices,
    // contact cards) decode their content themselves.
    view.cardContent = contentOfMessage(message);
}

bool mentionsUser(const QVariantMap& message, const MessageRowContext& context) {
    const QVariant mentions = message.value(QStringLiteral("mentions"));
    if (!context.isGroup() || mentions.typeId() != QMetaType::QVariantList || context.myUserId.isEmpty()) {
        return false;
    }
    for (const QVariant& m : mentions.toList()) {
        if (toStringOrEmpty(m) == context.myUserId) return true;
    }
    return false;
}

// The picture and the initials of the row's avatar.
void addAvatar(MessageRowView& row, const QVariantMap& message, const MessageRowContext& context, bool isMe,
               const QString& senderName) {
    const bool group = context.isGroup();
    QString avatar;
    if (isMe) {
        avatar = context.ownAvatarUrl;
    } else if (group) {
        avatar = toStringOrEmpty(message.value(QStringLiteral("senderAvatar")));
    } else {
        avatar = toStringOrEmpty(context.conversation.value(QStringLiteral("avatar")));
    }
    row.avatarUrl = avatar;
    // The initials follow the same name as the conversation list's tile:
    // the user's own name, the group member's, or the chat's title.
    QString avatarName = senderName;
    if (isMe) {
        avatarName = context.ownName;
    } else if (!group) {
        for (const char* key : {"peer_remark", "peerRemark", "name"}) {
            const QString title = toStringOrEmpty(context.conversation.value(QLatin1String(key)));
            if (!title.isEmpty()) {
                avatarName = title;
                break;
            }
        }
    }
    row.avatarName = avatarName;
}

void addBubbleColours(MessageRowView& row, bool isMe, bool mentionsMe, bool darkTheme) {
    // Someone else's message that mentions the user is tinted amber. A plain
    // one names no colour: the bubble then takes the theme's, which follows
    // the dark setting.
    if (isMe) {
        row.bubbleColor = QStringLiteral("#1A6DFF");
        row.textColor = QStringLiteral("#FFFFFF");
    } else if (mentionsMe) {
        row.bubbleColor = darkTheme ? QStringLiteral("#3E2723") : QStringLiteral("#FFF3E0");
        row.textColor = darkTheme ? QStringLiteral("#FFE0B2") : QStringLiteral("#4E2700");
    }
    row.markdownLinkColor = isMe ? QStringLiteral("#B8D9FF") : QStringLiteral("#0089FF");
}

struct DeliveryStatus {
    QString kind;
    QString text;
};

DeliveryStatus deliveryStatus(const QVariantMap& message, const MessageRowContext& context, const QString& id,
                              qint64 seq) {
    DeliveryStatus status;
    const bool group = context.isGroup();
    if (isTrue(message.value(QStringLiteral("isMe")))) {
        if (isTrue(message.value(QStringLiteral("sendFailed")))) {
            status.kind = QStringLiteral("failed");
        } else if (seq == PENDING_SEQ_ID) {
            status.kind = QStringLiteral("sending");
        } else if (group) {
            const qint64 count = toIntOr(context.groupReadCounts.value(id));
            status.kind = QStringLiteral("groupRead");
            status.text = count < 1 ? QStringLiteral("未读") : QStringLiteral("已读 %1 人").arg(count);
        } else if (context.peerReadSeqId >= seq) {
            status.kind = QStringLiteral("read");
        } else {
            status.kind = QStringLiteral("sent");
        }
    }
    return status;
}

}  // namespace

QString bubbleText(const QString& text) { return leftWhole(text, kBubbleTextLimit); }

bool MessageRowContext::isGroup() const { return toIntOr(conversation.value(QStringLiteral("type"))) == 1; }

bool isOwnUnconfirmed(const QVariantMap& message) {
    return isTrue(message.value(QStringLiteral("isMe"))) &&
           (toIntOr(message.value(QStringLiteral("seqId"))) == PENDING_SEQ_ID ||
            isTrue(message.value(QStringLiteral("sendFailed"))));
}

QString messageRowId(const QVariantMap& message) {
    const QString id = toStringOrEmpty(message.value(QStringLiteral("id")));
    return id.isEmpty() ? toStringOrEmpty(message.value(QStringLiteral("clientMessageId"))) : id;
}

MessageContentView buildMessageContentView(const QVariantMap& message, bool isGroup, MeetingStates& meetings) {
    MessageContentView view;
    const bool isMe = isTrue(message.value(QStringLiteral("isMe")));
    if (isTrue(message.value(QStringLiteral("isRecalled")))) {
        view.isNotice = true;
        view.noticeText = messageRecallText(message, isGroup);
        return view;
    }
    const int type = contentTypeOfMessage(message);
    if (type == MessageContentType::systemNotice) {
        view.isNotice = true;
        view.noticeText = textOfMessage(message);
        return view;
    }
    const BubbleChoice choice = chooseMessageBubble(message);
    const QString text = textOfMessage(message);
    const bool bot = isTrue(message.value(QStringLiteral("senderIsBot")));
    view.bubbleKind = bubbleKindName(choice.kind);
    view.messageText = text;
    switch (choice.kind) {
        case BubbleKind::text:
            addBody(view, text, bot, false);
            break;
        case BubbleKind::markdown:
            addBody(view, text, bot, true);
            break;
        case BubbleKind::replyQuote: {
            const QVariantMap reply = message.value(QStringLiteral("replyTo")).toMap();
            view.replyName = replyQuoteName(reply);
            view.replyText = replyQuoteText(reply, meetings);
            view.replyMessageId = toStringOrEmpty(reply.value(QStringLiteral("messageId")));
            addBody(view, text, bot, false);
            break;
        }
        case BubbleKind::callRecord: {
            addCallRecord(view, message, isMe);
            break;
        }
        case BubbleKind::dice: {
            const int face = diceFaceValue(choice.diceValue);
            view.diceFace = face;
            view.diceLabel = QStringLiteral("骰子 %1 点").arg(face);
            break;
        }
        case BubbleKind::image:
        case BubbleKind::video: {
            addPictureOrVideo(view, message, choice, isMe);
            break;
        }
        case BubbleKind::file:
            addFileCard(view, message, choice, type, meetings);
            break;
        case BubbleKind::sticker: {
            addSticker(view, message, choice);
            break;
        }
        case BubbleKind::voice:
            // The voice bubble reads its url and duration from the message.
            view.voiceMessage = message;
            break;
        case BubbleKind::meeting:
            addMeetingCard(view, message, type, meetings);
            break;
        default:
            addPreview(view, message, type, meetings);
            break;
    }
    return view;
}

MessageRowView buildMessageRow(const QVariantMap& message, const MessageContentView& contentView,
                               const MessageRowContext& context) {
    MessageRowView row;
    row.content = contentView;
    const QString id = messageRowId(message);
    const bool isMe = isTrue(message.value(QStringLiteral("isMe")));
    const bool group = context.isGroup();
    row.rowId = id;
    row.isMe = isMe;
    if (contentView.isNotice) {
        return row;
    }

    const QString senderName = toStringOrEmpty(message.value(QStringLiteral("senderName")));
    const bool mentionsMe = mentionsUser(message, context);
    row.mentionsMe = mentionsMe;
    row.showSenderLine = group && !isMe && !senderName.isEmpty();
    row.senderName = senderName;
    const qint64 role = toIntOr(message.value(QStringLiteral("senderRole")));
    row.roleBadge = role == 2 ? QStringLiteral("群主") : (role == 1 ? QStringLiteral("管理员") : QString());
    row.roleBadgeColor = role == 2 ? QStringLiteral("#FF9800") : QStringLiteral("#1A6DFF");

    addAvatar(row, message, context, isMe, senderName);

    addBubbleColours(row, isMe, mentionsMe, context.darkTheme);

    const qint64 seq = toIntOr(message.value(QStringLiteral("seqId")));
    const DeliveryStatus status = deliveryStatus(message, context, id, seq);
    row.statusKind = status.kind;
    // What the delivery mark is made from.
    row.seqId = double(seq);
    row.isGroup = group;
    row.groupReadCount = int(toIntOr(context.groupReadCounts.value(id)));
    row.statusText = status.text;
    row.timeText = toStringOrEmpty(message.value(QStringLiteral("time")));
    row.clientMessageId = toStringOrEmpty(message.value(QStringLiteral("clientMessageId")));

    const bool selected = context.selectedIds.contains(id);
    const bool highlighted = !id.isEmpty() && id == context.highlightedId;
    row.isSelected = selected;
    row.isHighlighted = highlighted;
    // Selection wins over the jump highlight.
    row.rowBackground = selected      ? QStringLiteral("#1F1A6DFF")
                        : highlighted ? QStringLiteral("#73FFE082")
                                      : QStringLiteral("transparent");
    row.showCheckbox = context.multiSelectMode;
    return row;
}

}  // namespace qv::ui
