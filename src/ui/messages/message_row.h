#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "im/content/content_types.h"
#include "im/content/message_row_view.h"

namespace qv::ui {

// What the rows of one conversation share: the chat and the signed-in user.
struct MessageRowContext {
    QVariantMap conversation;
    QString myUserId;
    QString ownAvatarUrl;
    QString ownName;
    qint64 peerReadSeqId = 0;
    bool multiSelectMode = false;
    QStringList selectedIds;
    QString highlightedId;
    QVariantMap groupReadCounts;  // message id -> members other than the user who read it
    bool darkTheme = false;

    bool isGroup() const;
};

// The part of a row that depends only on the message: the bubble choice,
// the link runs, the Markdown blocks, the reply quote, the call record,
// the media size. Worth caching per message id and revision. A meeting
// invitation or its quote says whether the meeting runs as meetings know it.
MessageContentView buildMessageContentView(const QVariantMap& message, bool isGroup, MeetingStates& meetings);

// The whole row for the delegate: the content view plus sender line,
// badge, avatar, colours, status and selection, from the context.
MessageRowView buildMessageRow(const QVariantMap& message, const MessageContentView& contentView,
                               const MessageRowContext& context);

// The most of a text one bubble lays out: a longer text (the server relays
// any length) would hold the window for seconds while it is laid out. Above
// the sending cap, so that no text written in this client is ever cut.
inline constexpr qsizetype kBubbleTextLimit = 6000;
// The text as its bubble shows it: whole, or its first kBubbleTextLimit
// units (never half a character), after which the bubble marks the cut. The
// whole text stays in the message, for copying and in the store.
QString bubbleText(const QString& text);

// Styled-text markup with every run of emoji set in the colour emoji font.
QString withEmojiFont(const QString& html);

// This device's own message that the server has not confirmed yet: the only
// kind whose media may name a path on this machine (its file is being
// uploaded).
bool isOwnUnconfirmed(const QVariantMap& message);

// The message id a row is keyed by: "id", else "clientMessageId", else "".
QString messageRowId(const QVariantMap& message);

}  // namespace qv::ui
