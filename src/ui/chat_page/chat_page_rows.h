#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "im/chat/chat_message_list_model.h"
#include "im/content/content_types.h"

namespace qv {
class ChatMessageController;
}

namespace qv::ui {

// Makes the rows' views of the chat page's list from a ChatMessage and the
// values the list model derived for it (sendStatus, readCount,
// highlighted); the row builders read the message as a map, made here once
// per changed row. The part that depends only on the message (bubble
// choice, link runs, Markdown blocks) is kept per message id while the
// message stays the same, so a new read count or a selection rebuilds only
// the cheap rest.
class ChatPageRows {
public:
    // What the rows of the page share besides the controller's state.
    struct Selection {
        bool active = false;
        QStringList ids;
    };

    MessageRowView rowFor(const ChatMessageController& controller, const Selection& selection,
                          const ChatMessage& record, const ChatMessageListModel::Derived& derived,
                          MeetingStates& meetings);
    // The content part of the row of id (messageRowId) when one is kept for
    // this very message map; null otherwise.
    const MessageContentView* cachedContentView(const QString& id, const QVariantMap& message) const;
    // The conversation changed: nothing cached belongs to the new one.
    void clear() { content_.clear(); }
    // How many content parts were built (for the cache's tests).
    int contentBuilds() const { return contentBuilds_; }

private:
    struct Cached {
        QVariantMap message;
        MessageContentView view;
    };
    QHash<QString, Cached> content_;
    int contentBuilds_ = 0;
};

}  // namespace qv::ui
