#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace qv {

// What a message row's bubble shows that depends on the message alone: the
// bubble choice, the text's markup and links, the reply quote, the call
// record, the media, the file and the card fields. Costly to make (link
// runs, Markdown, code highlighting), so it is kept per message while the
// message stays the same. Fields of a kind the bubble is not stay at their
// defaults.
struct MessageContentView {
    // A recalled message or a system notice: a centred line, no bubble.
    bool isNotice = false;
    QString noticeText;
    // "text", "replyQuote", "markdown", "image", "video", "file",
    // "callRecord", "dice", "sticker", "voice", ...
    QString bubbleKind;
    // The message's whole text (card bubbles decode theirs from it).
    QString messageText;
    bool textCut = false;
    bool isMarkdown = false;
    QVariantList markdownBlocks;
    // A link's href in the markup is its place here.
    QStringList linkUrls;
    QVariantList linkRuns;  // [{text, link}]
    QString bodyHtml;
    QString replyName;
    QString replyText;
    QString replyMessageId;
    bool callValid = false;
    bool callIsVideo = false;
    int callType = 0;
    QString callTitle;
    QString callStatus;
    int diceFace = 1;
    QString diceLabel;
    QString mediaUrl;
    bool mediaIsLocal = false;
    // The picture's or video's content as the message carries it (its
    // local addresses dropped where the message may not name them).
    QVariantMap media;
    bool hasMedia = false;
    double mediaAspect = 0;
    QString posterUrl;
    bool posterIsLocal = false;
    bool uploadOverlay = false;
    double uploadProgress = 0;
    QString uploadPercent;
    QString fileName;
    qint64 fileSize = 0;
    QString fileUrl;
    // As the message gives it: none once uploaded or never started.
    std::optional<double> fileUploadProgress;
    // The voice bubble reads its url and duration from the message itself.
    QVariantMap voiceMessage;
    QString meetingContent;
    QString meetingSenderName;
    QString previewText;
    // The raw content of a card (red packets, transfers, wallet notices,
    // contact cards), which the card's own reader decodes.
    QString cardContent;

    bool operator==(const MessageContentView&) const = default;
};

// The whole of what one row shows: its content and what the conversation
// and the page add (sender line, avatar, colours, delivery mark, selection).
// Colours that are empty leave the bubble the theme's own.
struct MessageRowView {
    MessageContentView content;
    // The row's message id: id, else clientMessageId.
    QString rowId;
    bool isMe = false;
    QString senderName;
    QString clientMessageId;
    // A double holds the pending seqId exactly.
    double seqId = 0;
    QString timeText;
    bool mentionsMe = false;
    bool showSenderLine = false;
    QString roleBadge;
    QString roleBadgeColor;
    QString avatarUrl;
    QString avatarName;
    QString bubbleColor;
    QString textColor;
    QString markdownLinkColor;
    // "failed", "sending", "groupRead", "read", "sent" or "".
    QString statusKind;
    QString statusText;
    bool isGroup = false;
    int groupReadCount = 0;
    bool isSelected = false;
    bool isHighlighted = false;
    QString rowBackground = QStringLiteral("transparent");
    bool showCheckbox = false;

    bool operator==(const MessageRowView&) const = default;

    // One model role per field, for the models whose delegates show rows,
    // numbered from firstRole on; the delegate's property names.
    static constexpr int firstRole = Qt::UserRole + 100;
    static QHash<int, QByteArray> roleNames();
    QVariant roleValue(int role) const;
    // The roles whose values differ between two views of one row.
    static QList<int> changedRoles(const MessageRowView& was, const MessageRowView& now);
};

}  // namespace qv
