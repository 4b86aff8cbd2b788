/*
 * Turns message events into a single banner, and a tap on it into an opened chat page. attach()
 * subscribes onWsEvent(), which filters each event and spawns present(); that reads the
 * conversation's row, stops for a muted one, and fills all the displayed fields before a single
 * changed signal. tap() works from those fields, and dismiss() or the timer ends the banner.
 */
#include "ui/shell/in_app_message_banner.h"

#include <QJSEngine>
#include <QPointer>

#include "core/base/message_content_type.h"
#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "ui/shell/desktop_notification_service.h"

namespace qv::ui {

std::optional<std::pair<QString, QVariantMap>> newMessageOfOtherConversation(const QVariantMap& event,
                                                                             const QString& openConversationId,
                                                                             const QString& ownUserId) {
    if (event.value(QStringLiteral("type")) != QLatin1String("new_message")) return std::nullopt;
    const QVariant dataValue = event.value(QStringLiteral("data"));
    if (dataValue.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariantMap data = dataValue.toMap();
    const QString conversationId = toStringOrEmpty(data.value(QStringLiteral("conversationId")));
    if (conversationId.isEmpty()) return std::nullopt;
    if (!ownUserId.isEmpty() && toStringOrEmpty(data.value(QStringLiteral("senderId"))) == ownUserId)
        return std::nullopt;
    if (!openConversationId.isEmpty() && openConversationId == conversationId) return std::nullopt;
    return std::make_pair(conversationId, data);
}

InAppMessageBanner& InAppMessageBanner::instance() {
    static InAppMessageBanner* banner = new InAppMessageBanner(nullptr);  // lives for the process
    return *banner;
}

InAppMessageBanner* InAppMessageBanner::create(QQmlEngine*, QJSEngine*) {
    // The engine would otherwise own what create() returns and delete it on its own destruction,
    // leaving instance() with a dangling object.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

InAppMessageBanner::InAppMessageBanner(QObject* parent)
    : InAppMessageBanner(std::make_shared<NoChatTransport>(), std::make_shared<NoAccountChecks>(),
                         std::make_shared<NoConversationStore>(), std::make_shared<NoChatPageHost>(),
                         std::make_shared<NoMeetingStates>(), parent) {}

InAppMessageBanner::InAppMessageBanner(std::shared_ptr<ChatTransport> transport, std::shared_ptr<AccountChecks> account,
                                       std::shared_ptr<ConversationStore> conversations,
                                       std::shared_ptr<ChatPageHost> pages, std::shared_ptr<MeetingStates> meetings,
                                       QObject* parent)
    : QObject(parent),
      transport_(std::move(transport)),
      account_(std::move(account)),
      conversations_(std::move(conversations)),
      pages_(std::move(pages)),
      meetings_(std::move(meetings)) {}

QString InAppMessageBanner::tag() const {
    // With highlight, "[Photo] cat" has its bracket at 6, so the tag is the first 7 characters,
    // "[Photo]", and rest() gives " cat". Without a tag rest() is the whole text, so the two
    // joined always give the text.
    const int close = text_.indexOf(QLatin1Char(']'));
    return highlight_ && text_.startsWith(QLatin1Char('[')) && close >= 0 ? text_.left(close + 1) : QString();
}

QString InAppMessageBanner::rest() const {
    const QString t = tag();
    return t.isEmpty() ? text_ : text_.mid(t.size());
}

void InAppMessageBanner::attach(std::shared_ptr<ConversationStore> conversations,
                                std::shared_ptr<ChatTransport> transport, std::shared_ptr<AccountChecks> account,
                                std::shared_ptr<ChatPageHost> pages, std::shared_ptr<MeetingStates> meetings) {
    // The services are replaced before attach() subscribes, because it subscribes on transport_.
    // The parameter order differs from the constructor's.
    transport_ = std::move(transport);
    account_ = std::move(account);
    conversations_ = std::move(conversations);
    pages_ = std::move(pages);
    meetings_ = std::move(meetings);
    attach();
}

void InAppMessageBanner::attach() {
    // A subscription left in place would present each message twice.
    if (subscription_) {
        disconnect(subscription_);
    }
    subscription_ = transport_->messageEvents(this, [this](QVariantMap event) { onWsEvent(event); });
}

void InAppMessageBanner::onWsEvent(const QVariantMap& event) {
    const QString own = account_->currentUserId();
    const QString open = transport_->getActiveConversationId().value_or(QString());
    if (auto target = newMessageOfOtherConversation(event, open, own)) {
        spawn(present(target->first, target->second), QStringLiteral("in-app banner"));
    }
}

// The arguments are taken by value because onWsEvent() returns, and its target is gone, while this
// coroutine may still be waiting for the row.
QCoro::Task<void> InAppMessageBanner::present(QString conversationId, QVariantMap data) {
    QPointer<InAppMessageBanner> self(this);
    std::optional<QVariantMap> row;
    try {
        auto read = conversations_->getConversation(conversationId);
        row = co_await std::move(read);
    } catch (...) {
        // A failed read goes on as a missing row does: the type becomes 0 and the data of the
        // event has to serve.
        row.reset();
    }
    if (!self || isConversationMuted(row)) {
        co_return;
    }
    const QVariantMap r = row.value_or(QVariantMap());
    const int type = static_cast<int>(toIntOr(r.value(QStringLiteral("type")), 0));
    QString avatar;
    // A group shows its own picture, not the sender's. Otherwise the sender's avatar from the
    // event wins, even when it is empty text; only a missing or null one falls back to the row's
    // peer avatar.
    if (type == 1) {
        avatar = toStringOrEmpty(r.value(QStringLiteral("group_avatar")));
    } else if (data.contains(QStringLiteral("senderAvatar")) &&
               !isNullValue(data.value(QStringLiteral("senderAvatar")))) {
        avatar = toStringOrEmpty(data.value(QStringLiteral("senderAvatar")));
    } else {
        avatar = toStringOrEmpty(r.value(QStringLiteral("peer_user_avatar")));
    }
    const NotificationLines lines = notificationLinesFor(row, data, *meetings_);
    const int contentType =
        static_cast<int>(toIntOr(data.value(QStringLiteral("contentType")), MessageContentType::text));
    // Used only to decide the highlight; the text shown is the body from the notification lines.
    const QString preview =
        notificationPreviewText(contentType, toStringOrEmpty(data.value(QStringLiteral("content"))), *meetings_);

    // show(): the previous banner goes at once, the 3 s start again.
    hideTimer_.cancel();
    shown_ = true;
    title_ = lines.title;
    avatar_ = avatar;
    text_ = lines.body;
    highlight_ = isHighlightedPreview(contentType, preview);
    official_ = type == 2;
    group_ = type == 1;
    type_ = type;
    conversationId_ = conversationId;
    data_ = data;
    row_ = row;
    // Changes with each banner, so a replacement can be told apart even when shown stays true and
    // the texts are equal.
    ++serial_;
    Q_EMIT changed();
    // A banner shown at 0 ms and replaced at 2000 ms goes at 5000 ms.
    hideTimer_ = Clock::instance().singleShot(3000, [this] { dismiss(); });
}

void InAppMessageBanner::dismiss() {
    hideTimer_.cancel();
    if (!shown_) {
        return;
    }
    shown_ = false;
    Q_EMIT changed();
}

void InAppMessageBanner::dragEnded(double velocityY) {
    // A velocity of exactly -200 is not enough. The banner still counts as shown after the signal,
    // and its timer keeps running until dismiss().
    if (shown_ && velocityY < -200) {
        Q_EMIT animateOutRequested();
    }
}

void InAppMessageBanner::tap() {
    if (!shown_) {
        return;
    }
    // Copied before dismiss() emits changed, so nothing that reacts to the signal can swap the
    // message this tap was meant for.
    const QString id = conversationId_;
    const QString title = title_;
    const QString avatar = avatar_;
    const int type = type_;
    const std::optional<QVariantMap> row = row_;
    const QVariantMap data = data_;
    dismiss();
    // The conversation may have been opened while the banner was up; the tap then only dismisses
    // it.
    if (transport_->getActiveConversationId() == std::optional<QString>(id)) {
        return;
    }
    spawn(clearUnread(conversations_, id), QStringLiteral("clear unread"));
    QVariantMap args;
    if (row) {
        args = chatOpenArgsFromRow(id, *row);
    } else if (type == 0) {
        args.insert(QStringLiteral("peerUserId"), data.value(QStringLiteral("senderId")));
        args.insert(QStringLiteral("peerUserName"), data.value(QStringLiteral("senderName")));
        args.insert(QStringLiteral("peerUserAvatar"), data.value(QStringLiteral("senderAvatar")));
    }
    // Inserted last, so the banner's title, avatar and type replace values that the row's
    // arguments hold under the same keys.
    args.insert(QStringLiteral("id"), id);
    args.insert(QStringLiteral("name"), title);
    args.insert(QStringLiteral("avatar"), avatar);
    args.insert(QStringLiteral("type"), type);
    // From here on onWsEvent() filters out further messages of this conversation.
    transport_->setActiveConversationId(id);
    // Over whatever is open: the banner does not pop the navigator.
    showChatPage(*pages_, id, args, false);
}

}  // namespace qv::ui
