#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// A merged chat history (content type 15): one message carrying a
// selection of others as {"title", "summary", "messages"}. The writer is the
// multi-select's merged forward; the reader serves the bubble and the
// record's viewer. Entries carry their send time in milliseconds; the reader
// also takes records whose times are seconds.
namespace qv {

// Whether a message may be forwarded: never a recalled one, voice (2), call
// records (5), red packets (11) or dice; every other type may.
bool isForwardableMessage(const QVariantMap& message);

// The messages of the list whose "id" is selected, oldest first by seqId
// (pending ones, carrying the largest seq, last); ids not listed are passed
// over.
QVariantList selectedMessagesInOrder(const QVariantList& messages, const QSet<QString>& selectedIds);

// "<name>的聊天记录": a group's groupName, else name, else "群聊"; another
// chat's peerUserName, else name, else "聊天记录".
QString mergedRecordTitle(const QVariantMap& conversation);
// "senderName", else "我" for one's own, else the chat's peerUserName, else
// "对方".
QString mergedSenderName(const QVariantMap& message, const QVariantMap& conversation);
// "<sender>: <text>", the text cut to 20 UTF-16 units and "..." when longer;
// types without a label show their raw text.
QString mergedSummaryLine(const QVariantMap& message, const QVariantMap& conversation);
// {senderId, senderName, contentType 0, content, createdAt}: every entry is
// a text entry; media, files and cards travel as their labels, types
// without one as "[未知消息]". createdAt in milliseconds (null when the
// message has none).
QVariantMap mergedForwardEntry(const QVariantMap& message, const QVariantMap& conversation);
// The record of the messages (already forwardable, in order) as JSON text,
// its keys and each entry's in the order above; three summary lines at most.
QString buildMergedRecord(const QVariantList& messages, const QVariantMap& conversation);

// A time read from a record or a message: values of 10^11 and above are
// milliseconds, smaller ones seconds; answers milliseconds, or 0 when the
// value is absent or not a number.
qint64 mergedTimeMs(const QVariant& createdAt);

// A record read back; a content that is not a JSON object reads as empty.
struct MergedRecord {
    QString title;          // "聊天记录" when absent
    QStringList summary;    // the first three strings
    QVariantList messages;  // entry maps (other items left out)
};
MergedRecord readMergedRecord(const QString& content);

// The entry's time label: month/day hour:minute in local time ("3/5 09:07"),
// "" without a time.
QString mergedEntryTimeLabel(const QVariant& createdAt);

// Byte counts as the record's file entries show them: "512 B", "1.5 KB",
// "3.0 MB", "1.2 GB".
QString formatBytes(qint64 bytes);

// The viewer's rows, one per entry in order: {senderName, time, kind, text,
// url, thumbnail, name, size, sizeText, tappable, card, isGroupCard,
// mediaIndex}. kind is "text" (text is the content), "line" (a label
// line), "image", "video", "file" or "sticker" (the last three with a url);
// mediaIndex is the position of an image's or video's url in mediaItems.
// Addresses other than web ones count as absent: a picture or video shows
// its label line, a file is not tappable.
QVariantList chatRecordRows(const QVariantList& entries);
// The pictures and videos of the record, in entry order, as the media
// viewer takes them: {url, isVideo, thumbnail, thumbnailUrl, ext, mime,
// encrypted}; entries whose content does not decode or has no web url are
// left out.
QVariantList chatRecordMediaItems(const QVariantList& entries);

}  // namespace qv
