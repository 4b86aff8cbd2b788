#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "core/base/message_content_type.h"

namespace qv {

// A pending message's seqId until the server's copy replaces it (2^53 - 1).
inline constexpr qint64 PENDING_SEQ_ID = 9007199254740991LL;

// What the previews of meeting invitations know of the meetings: whether a
// meeting id is among those known to have ended. Every view of such a
// preview reads the same one, so none says a meeting runs that another
// shows as ended.
class MeetingStates {
public:
    virtual ~MeetingStates() = default;
    virtual bool isEnded(const QString& meetingId) = 0;
};

// No meeting known ended: views made without the meetings service (tests,
// tools) and before the wiring handed its own.
class NoMeetingStates final : public MeetingStates {
public:
    bool isEnded(const QString&) override { return false; }
};

// The JSON object of a content text, or nothing when the text is not JSON
// or decodes to anything but an object. Never throws.
std::optional<QVariantMap> decodeContentMap(const QString& content);

// The one-line preview of a message for the conversation list and the
// forward picker. Never fails: malformed content gives the kind's label.
// A meeting invitation says whether its meeting runs as meetings know it.
QString messagePreviewText(const std::optional<QString>& content, int contentType, MeetingStates& meetings);

// True when the text parses as a URI with scheme http or https (any case)
// and a host. Links open only when this holds.
bool isHttpUrl(const QString& text);

// True only for a non-empty text that decodes to a map whose "type" is "dice".
bool isDiceContent(const QVariant& value);
// "[骰子]" for dice content, "[表情]" for anything else.
QString stickerPreviewText(const QString& content);

// The text of a recalled row.
QString messageRecallText(const QVariantMap& message, bool isGroup);

// The quote text of a reply block, by the quoted message's content type.
// The bracketed label a quote shows for a message of this type where the
// type alone decides it ("[图片]", "[名片]", ...); none for text, stickers,
// meetings and the rest.
std::optional<QString> quoteTypeLabel(int contentType);
QString replyQuoteText(const QVariantMap& replyTo, MeetingStates& meetings);
// The name line of a reply block: "senderName", else "senderId", else "".
QString replyQuoteName(const QVariantMap& replyTo);

// A call-record content, read tolerantly; nothing when the content is not
// a JSON object or holds values of the wrong kind.
struct CallRecord {
    int callType = 0;  // 1 video, anything else voice
    qint64 duration = 0;
    QString reason;
    bool isVideo() const { return callType == 1; }
};
std::optional<CallRecord> parseCallRecord(const QString& content);
QString callRecordStatusText(const CallRecord& record, bool isMe);

// The face a dice shows: the value when it is 1 to 6, else 1.
int diceFaceValue(const std::optional<qint64>& value);

// The message's content text: "content", else "text", else "" (and the
// other way round for textOfMessage).
QString contentOfMessage(const QVariantMap& message);
QString textOfMessage(const QVariantMap& message);
// "contentType" truncated to an integer, 0 when missing or not a number.
int contentTypeOfMessage(const QVariantMap& message);
// A boolean key counts only when it is exactly true.
bool isTrue(const QVariant& value);
// Whether the message was recalled: "isRecalled" true, or the store's
// "is_recalled" true or a non-zero number.
bool isRecalledMessage(const QVariantMap& message);

// The bubble a message gets. Malformed content falls back to text (or the
// reply quote when "replyTo" is a map); voice is never decoded here.
enum class BubbleKind {
    text,
    replyQuote,
    markdown,
    image,
    voice,
    video,
    file,
    callRecord,
    dice,
    sticker,
    transfer,
    redPacket,
    walletNotice,
    card,
    mergedHistory,
    meeting,
};
QString bubbleKindName(BubbleKind kind);

struct BubbleChoice {
    BubbleKind kind = BubbleKind::text;
    QString url;                      // image, video, file, sticker
    QString name;                     // file
    qint64 size = 0;                  // file
    std::optional<qint64> diceValue;  // dice
};
BubbleChoice chooseMessageBubble(const QVariantMap& message);

// The card map of a card message; an empty map for anything but a JSON object.
QVariantMap parseCardContent(const QVariantMap& message);

// Position of the first media item whose "messageId" equals the id; 0 when none.
int mediaIndexOf(const QVariantList& mediaItems, const QString& messageId);

}  // namespace qv
