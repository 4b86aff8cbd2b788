#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace qv::ui {

// The rules of the chat screen's small views: delivery marks, upload
// percentages, file sizes, the dice label, the quoted-message bar, the
// input's character counter and who may mention everybody. Pure functions,
// so that the views stay bindings.
class ChatViewRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static constexpr int kMaxTextLength = 5000;
    static constexpr int kCounterFromLength = 4500;

    using QObject::QObject;

    // Numbers from views come as doubles: a JavaScript number handed to a
    // 64-bit integer parameter does not keep a value like the pending seqId
    // (2^53 - 1) or a file of several GiB; a double holds both exactly.

    // The delivery mark of a message, by precedence: "failed" (beats a
    // pending seqId), "sending", "group_read_" + count (a group never shows
    // ticks), "read", "sent"; "" for other people's messages, which show
    // their time alone. The key changes whenever the mark must animate.
    Q_INVOKABLE static QString statusKey(bool isMe, bool readByPeer, double seqId, bool isGroup, int groupReadCount,
                                         bool sendFailed);
    // "未读" below 1 reader, else "已读 N 人".
    Q_INVOKABLE static QString groupReadText(int groupReadCount);

    // Below 1024: "N B"; below 1 MiB: KB with one decimal; from 1 GiB: GB
    // with two decimals; else MB with one decimal. Negative sizes count as 0.
    Q_INVOKABLE static QString formatFileSize(double bytes);
    // The whole percentage of an upload veil, clamped to 0..100.
    Q_INVOKABLE static int uploadPercent(double progress);

    // The file card of a file message: {hasProgress (the message carries an
    // uploadProgress number), progress, uploading (below 1), tappable,
    // subtitle ("上传中... N%" while there is progress, else the size)}.
    // The percentage of the card is not clamped.
    Q_INVOKABLE static QVariantMap fileCard(const QVariantMap& message, double size);
    // A file message's content {url, name, size}; size 0 when absent.
    Q_INVOKABLE static QVariantMap fileContent(const QVariantMap& message);

    // "骰子 N 点" for the face shown (1 for anything outside 1..6).
    Q_INVOKABLE static QString diceLabel(int value);
    Q_INVOKABLE static int diceFace(int value);

    // The second line of the quoted-message bar, by content type.
    Q_INVOKABLE static QString replyPreviewText(const QVariantMap& message);
    // A pinned message's line in the pinned bar: as the quote's, but a
    // merged history reads "[聊天记录]" and other kinds their content first.
    Q_INVOKABLE static QString pinnedPreviewText(const QVariantMap& entry);
    // The first line: the quoted sender's name (see the .cpp for the order).
    // members: user id -> member map; conversation: the chat's open map.
    Q_INVOKABLE static QString replySenderName(const QVariantMap& message, const QVariant& members,
                                               const QString& myUserId, const QVariantMap& conversation);

    // A group whose map names the user as owner ("ownerId", else
    // "owner_id") or lists the user among "adminIds" (else "admin_ids").
    Q_INVOKABLE static bool isGroupOwnerOrAdmin(const QVariantMap& conversation, const QString& myUserId);

    // The character counter: {visible (from 4500 UTF-16 units), text
    // ("N/5000"), overLimit (above 5000)}.
    Q_INVOKABLE static QVariantMap inputCounter(int length);
    // Whether Enter may send the text: not blank, at most 5000 units.
    Q_INVOKABLE static bool canSendOnEnter(const QString& text);
};

// A member of a group as the chat's pickers read it: the first non-empty
// of each key's spellings.
QString memberUserId(const QVariantMap& member);
QString memberName(const QVariantMap& member);
QString memberAvatarUrl(const QVariantMap& member);
// A view's JavaScript value as a plain variant (lists and maps unwrapped).
QVariant plainVariant(const QVariant& value);
// The members in order: a list is taken as it is; a map (user id -> member)
// in its key order.
QVariantList memberList(const QVariant& members);
// The member of that user id, empty when none.
QVariantMap memberOf(const QVariant& members, const QString& userId);

}  // namespace qv::ui
