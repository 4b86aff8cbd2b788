#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "im/api/chat_transport.h"
#include "im/api/conversation_store.h"
#include "im/content/content_types.h"
#include "ui/kit/page_services.h"
#include "ui/shell/conversation_opening.h"
#include "ui/shell/notification_preview.h"

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

// The conversation and data of a new message of another conversation than
// the open one and not the user's own; nothing otherwise. Without an own
// user id own messages pass.
std::optional<std::pair<QString, QVariantMap>> newMessageOfOtherConversation(const QVariantMap& event,
                                                                             const QString& openConversationId,
                                                                             const QString& ownUserId);

// The banner at the top of the window for a new message of another,
// unmuted conversation: one at a time, 3 s, a tap opens the conversation,
// a fast upward swipe slides it away. The view binds to the properties and
// reports taps and swipes; the view plays the slide-out and then calls
// dismiss().
class InAppMessageBanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString avatar READ avatar NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool highlight READ highlight NOTIFY changed)
    Q_PROPERTY(QString tag READ tag NOTIFY changed)
    Q_PROPERTY(QString rest READ rest NOTIFY changed)
    Q_PROPERTY(bool official READ official NOTIFY changed)
    Q_PROPERTY(bool group READ group NOTIFY changed)
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY changed)
    Q_PROPERTY(int serial READ serial NOTIFY changed)

public:
    static InAppMessageBanner& instance();
    static InAppMessageBanner* create(QQmlEngine*, QJSEngine*);
    // No default argument: the engine must take the process's banner through
    // create(); with a default constructor it made a second one of its own,
    // which no boot step attached and which never showed a message.
    // Until attach(), the no-op services: the banner hears nothing.
    explicit InAppMessageBanner(QObject* parent);
    // The connection's message events and active conversation, the account
    // whose own messages give no banner, the conversations table that names
    // and mutes a conversation and whose unread count a tap clears, and where
    // a tapped banner opens its chat page; what the meetings know of the
    // meeting of an invitation.
    InAppMessageBanner(std::shared_ptr<ChatTransport> transport, std::shared_ptr<AccountChecks> account,
                       std::shared_ptr<ConversationStore> conversations, std::shared_ptr<ChatPageHost> pages,
                       std::shared_ptr<MeetingStates> meetings, QObject* parent = nullptr);

    bool shown() const { return shown_; }
    QString title() const { return title_; }
    QString avatar() const { return avatar_; }
    QString text() const { return text_; }
    bool highlight() const { return highlight_; }
    // With highlight: the text up to and including the first "]", and the rest.
    QString tag() const;
    QString rest() const;
    bool official() const { return official_; }
    bool group() const { return group_; }
    QString conversationId() const { return conversationId_; }
    int serial() const { return serial_; }

    // The process's conversations table, connection, signed-in account and
    // shell, handed once by the application's wiring (the banner is made by
    // instance(), out of its hands): its message events are subscribed to,
    // and opening a conversation marks it active there.
    void attach(std::shared_ptr<ConversationStore> conversations, std::shared_ptr<ChatTransport> transport,
                std::shared_ptr<AccountChecks> account, std::shared_ptr<ChatPageHost> pages,
                std::shared_ptr<MeetingStates> meetings);
    // Subscribes to the message events again (replaces the subscription).
    void attach();
    void onWsEvent(const QVariantMap& event);
    QCoro::Task<void> present(QString conversationId, QVariantMap data);

    Q_INVOKABLE void tap();
    // A vertical drag ended with this velocity (logical px/s, negative up).
    Q_INVOKABLE void dragEnded(double velocityY);
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();
    // The view should play its slide-out, then call dismiss().
    void animateOutRequested();

private:
    std::shared_ptr<ChatTransport> transport_;
    std::shared_ptr<AccountChecks> account_;
    std::shared_ptr<ConversationStore> conversations_;
    std::shared_ptr<ChatPageHost> pages_;
    std::shared_ptr<MeetingStates> meetings_;
    QMetaObject::Connection subscription_;
    Timer hideTimer_;
    bool shown_ = false;
    QString title_;
    QString avatar_;
    QString text_;
    bool highlight_ = false;
    bool official_ = false;
    bool group_ = false;
    QString conversationId_;
    QVariantMap data_;
    std::optional<QVariantMap> row_;
    int type_ = 0;
    int serial_ = 0;
};

}  // namespace qv::ui
