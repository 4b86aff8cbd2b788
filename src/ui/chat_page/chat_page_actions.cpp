// What the chat page does with its messages: the message menu and its
// actions (copy, reply, forward, recall, delete, multi-select, pin, report),
// the multi-select bar's actions, and the forwards that the target picker
// completes. Recall, delete, forward and pin go to the server; the list
// follows its events.

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include "core/base/spawn.h"
#include "media/media_fetch.h"
#include "ui/media/voice_message_bubble_state.h"

#include "core/logging/console_log_buffer.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/content/content_types.h"
#include "im/content/merged_history.h"
#include "im/ws/ws_client.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/composer/chat_input_state.h"
#include "ui/messages/clipboard_text.h"
#include "ui/messages/message_context_menu_state.h"
#include "ui/messages/message_row.h"
#include "ui/kit/app_toast.h"

namespace qv::ui {

namespace {

// A message the server has not stored (pending, or failed): its id is still
// the temporary one.
bool isUnsent(const QVariantMap& message) {
    const QVariant seq = message.value(QStringLiteral("seqId"));
    return !seq.isValid() || seq.isNull() || toIntOr(seq) == PENDING_SEQ_ID || toIntOr(seq) <= 0 ||
           isTrue(message.value(QStringLiteral("sendFailed")));
}

// The copy goes through the clipboard road shared with the code blocks
// (one retry after a refusal); the toast tells its real answer. It needs
// nothing of the page, so a page closed meanwhile changes nothing.
QCoro::Task<void> copyTextAndTell(QString text) {
    auto copy = copyTextToClipboard(text);
    const bool copied = co_await std::move(copy);
    if (copied) {
        AppToast::instance().show(QStringLiteral("已复制"));
        co_return;
    }
    ImLogger::instance().warn(QStringLiteral("IM_MSG"), QStringLiteral("[Clipboard] copy failed: "),
                              {{"length", text.size()}});
    AppToast::instance().show(QStringLiteral("复制失败"), AppToast::Error);
}

// The picture of a message into the favourite stickers. Its toasts show on
// the window's overlay, also once the menu and the page have gone.
QCoro::Task<void> favoriteStickerOfMessage(QVariantMap message, std::shared_ptr<StickerLibrary> stickers) {
    const QString text = toStringOrEmpty(message.value(QStringLiteral("text")));
    const QString raw = text.isEmpty() ? toStringOrEmpty(message.value(QStringLiteral("content"))) : text;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(raw.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        consoleLog(QStringLiteral("Failed to save sticker ") + parseError.errorString());
        co_return;
    }
    const QJsonValue url = document.object().value(QStringLiteral("url"));
    if (!url.isString() || url.toString().isEmpty()) {
        co_return;
    }
    AppToast::instance().show(QStringLiteral("收藏中..."), AppToast::Info);
    std::pair<bool, QString> result{false, QString()};
    if (stickers) {
        auto adding = stickers->favoriteFromUrl(url.toString());
        result = co_await std::move(adding);
    }
    if (result.first) {
        AppToast::instance().show(QStringLiteral("已添加至收藏表情"), AppToast::Info);
    } else {
        AppToast::instance().show(result.second.isEmpty() ? QStringLiteral("收藏失败") : result.second,
                                  AppToast::Error);
    }
}

}  // namespace

bool ChatPageState::signedInAsOperator() const {
    if (const auto account = serviceOf(&PageServices::account, services_, this)) return account->isOperator();
    const auto info = WsClient::instance().currentUserInfo();
    return info && isTrue(info->value(QStringLiteral("isOperator")));
}

QVariantList ChatPageState::messageMenuItems(const QString& messageId) const {
    const auto message = listedMessage(messageId);
    if (!message || selectionMode_) return {};
    MessageMenuContext context;
    context.isMe = isTrue(message->value(QStringLiteral("isMe")));
    context.isOperator = signedInAsOperator();
    context.isGroupOwner = controller_->isGroup() && controller_->isOwner();
    context.canPin = controller_->canManagePins();
    for (const QVariant& p : controller_->pinnedMessageList()) {
        context.pinnedMessageIds.append(toStringOrEmpty(p.toMap().value(QStringLiteral("messageId"))));
    }
    if (contentTypeOfMessage(*message) == MessageContentType::voice) {
        // Offered while the voice has a url and no transcript is cached.
        MessageTranscribeState transcript(services());
        transcript.setMessage(*message);
        context.hasTranscript = !transcript.offered();
    }
    QVariantList items = messageMenuEntries(*message, messageId, context);
    // Quoting needs the input bar; a page without one offers no quote.
    if (!input_) {
        items.removeIf([](const QVariant& v) { return v.toMap().value(QStringLiteral("key")).toString() == u"reply"; });
    }
    return items;
}

void ChatPageState::messageMenuChosen(const QString& messageId, const QString& key) {
    const auto message = listedMessage(messageId);
    if (!message || !controller_) return;  // the row left the list while the menu was open
    const std::shared_ptr<ChatTransport> transport = this->transport();
    const QString id = toStringOrEmpty(message->value(QStringLiteral("id")));
    if (key == u"copy") {
        copyText(textOfMessage(*message));
    } else if (key == u"reply" && input_) {
        input_->setReplyTarget(*message);
    } else if (key == u"multiselect") {
        enterSelectionMode(messageId);
    } else if (key == u"pin") {
        controller_->pinMessage(messageId);
    } else if (key == u"unpin") {
        controller_->unpinMessage(messageId);
    } else if (key == u"recall") {
        if (isUnsent(*message)) {
            AppToast::instance().show(QStringLiteral("消息尚未发送成功，无法撤回"), AppToast::Warning);
            return;
        }
        ImLogger::instance().info(QStringLiteral("IM_MSG"), QStringLiteral("recall local"), {{"msgId", id}});
        transport->recallMessage(id);
    } else if (key == u"delete") {
        Q_EMIT deleteConfirmationRequested(messageId, deletePromptText(messageId));
    } else if (key == u"forward") {
        if (isUnsent(*message)) {
            AppToast::instance().show(QStringLiteral("消息尚未发送成功，无法转发"), AppToast::Warning);
            return;
        }
        pendingForward_ = PendingForward{{id}, false, false};
        Q_EMIT forwardTargetRequested(controller_->conversationIdText());
    } else if (key == u"transcribe") {
        Q_EMIT transcribeRequested(*message);
    } else if (key == u"favoriteSticker") {
        spawn(favoriteStickerOfMessage(*message, serviceOf(&PageServices::stickers, services_, this)),
              QStringLiteral("favourite sticker"));
    } else if (key == u"copyImage") {
        spawn(copyPicture(*message), QStringLiteral("copy picture"));
    } else if (key == u"report") {
        const QString sender = toStringOrEmpty(message->value(QStringLiteral("senderId")));
        if (!sender.isEmpty()) {
            Q_EMIT reportRequested(sender, QStringLiteral("USER"));
        } else {
            Q_EMIT reportRequested(id, QStringLiteral("MESSAGE"));
        }
    }
}

void ChatPageState::copyText(const QString& text) { spawn(copyTextAndTell(text), QStringLiteral("copy text")); }

QCoro::Task<void> ChatPageState::copyPicture(QVariantMap message) {
    const auto content = decodeContentMap(contentOfMessage(message));
    const QVariant urlValue = content ? content->value(QStringLiteral("url")) : QVariant();
    const QString url = urlValue.typeId() == QMetaType::QString ? urlValue.toString() : QString();
    if (url.isEmpty()) {
        AppToast::instance().show(QStringLiteral("图片不存在"), AppToast::Error);
        co_return;
    }
    QImage image;
    if (url.startsWith(QLatin1String("http"))) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("picture"));
        MediaFetcher fetcher(MediaFetcher::Limits{});
        QPointer<ChatPageState> self(this);
        auto fetch = fetcher.fetchToFile(url, path);
        const MediaFetchResult fetched = co_await std::move(fetch);
        if (!self) co_return;
        if (fetched.ok) image.load(path);
        if (!fetched.ok) {
            debugCopyFailure(QStringLiteral("download failed"));
            AppToast::instance().show(QStringLiteral("复制失败"), AppToast::Error);
            co_return;
        }
    } else {
        // A path of this machine is read only for one's own pictures.
        if (!isTrue(message.value(QStringLiteral("isMe"))) || !QFileInfo::exists(url)) {
            AppToast::instance().show(QStringLiteral("本地图片不存在"), AppToast::Error);
            co_return;
        }
        image.load(url);
    }
    if (image.isNull()) {
        AppToast::instance().show(QStringLiteral("图片处理失败"), AppToast::Error);
        co_return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard) clipboard->setImage(image);
    if (!clipboard || clipboard->image().size() != image.size()) {
        debugCopyFailure(QStringLiteral("clipboard refused"));
        AppToast::instance().show(QStringLiteral("复制失败"), AppToast::Error);
        co_return;
    }
    AppToast::instance().show(QStringLiteral("已复制图片"));
}

void ChatPageState::debugCopyFailure(const QString& reason) {
    ImLogger::instance().warn(QStringLiteral("IM_MEDIA"), QStringLiteral("[copy image] failed: "),
                              {{"reason", reason}});
}

QString ChatPageState::deletePromptText(const QString& messageId) const {
    const auto message = listedMessage(messageId);
    if (!message) return {};
    if (isUnsent(*message)) {
        // One on its way may have reached the server already: what is
        // promised is what can be kept, that it is not sent from now on and
        // that a copy the server has is deleted for both sides.
        const bool failed = isTrue(message->value(QStringLiteral("sendFailed")));
        return failed ? QStringLiteral("该消息发送失败，将从列表中移除。")
                      : QStringLiteral("该消息尚未确认送达，删除后不再发送；如已送达，将同时从双方删除。");
    }
    return signedInAsOperator() ? QStringLiteral("确定删除这条消息吗？将同步删除服务器和对方本地消息。")
                                : QStringLiteral("确定删除这条消息吗？仅从你这边删除。");
}

void ChatPageState::confirmDelete(const QString& messageId) {
    const auto message = listedMessage(messageId);
    if (!message || !controller_) return;
    if (isUnsent(*message)) {
        // Never on the wire from now on: its upload, time-out, in-flight
        // entry and outbox row go with it.
        controller_->removeLocalMessage(messageId);
        return;
    }
    transport()->deleteMessage(toStringOrEmpty(message->value(QStringLiteral("id"))), signedInAsOperator());
}

QString ChatPageState::deleteSelectedPromptText() const {
    return QStringLiteral("确定要删除选中的 %1 条消息吗？").arg(selected_.size());
}

void ChatPageState::deleteSelected() {
    if (!controller_ || selected_.isEmpty()) return;
    const QVariantList ordered = selectedMessagesInOrder(controller_->messageList(), selected_);
    const qsizetype count = selected_.size();
    const std::shared_ptr<ChatTransport> transport = this->transport();
    for (const QVariant& v : ordered) {
        const QVariantMap m = v.toMap();
        if (isUnsent(m)) {
            controller_->removeLocalMessage(messageRowId(m));
        } else {
            transport->deleteMessage(toStringOrEmpty(m.value(QStringLiteral("id"))), false);
        }
    }
    exitSelectionMode();
    AppToast::instance().show(QStringLiteral("已删除 %1 条消息").arg(count));
}

void ChatPageState::reportSelected() {
    if (!controller_) return;
    const QVariantList ordered = selectedMessagesInOrder(controller_->messageList(), selected_);
    if (ordered.isEmpty()) {
        AppToast::instance().show(QStringLiteral("请先选择要举报的消息"), AppToast::Warning);
        return;
    }
    // Only what others wrote can be reported.
    QString target;
    for (const QVariant& v : ordered) {
        const QVariantMap m = v.toMap();
        if (!isTrue(m.value(QStringLiteral("isMe")))) {
            target = toStringOrEmpty(m.value(QStringLiteral("senderId")));
            break;
        }
    }
    if (target.isEmpty()) {
        AppToast::instance().show(QStringLiteral("只能举报他人发送的消息"), AppToast::Warning);
        return;
    }
    exitSelectionMode();
    Q_EMIT reportRequested(target, QStringLiteral("USER"));
}

void ChatPageState::forwardSelected(bool merged) {
    if (!controller_) return;
    QStringList ids;
    for (const QVariant& v : selectedMessagesInOrder(controller_->messageList(), selected_)) {
        const QVariantMap m = v.toMap();
        // A message the server does not have yet cannot be forwarded.
        if (isForwardableMessage(m) && !isUnsent(m)) ids.append(toStringOrEmpty(m.value(QStringLiteral("id"))));
    }
    if (ids.isEmpty()) {
        AppToast::instance().show(QStringLiteral("所选消息不支持转发"));
        return;
    }
    exitSelectionMode();
    pendingForward_ = PendingForward{ids, merged, true};
    Q_EMIT forwardTargetRequested(controller_->conversationIdText());
}

void ChatPageState::forwardTargetChosen(const QString& targetConversationId) {
    const std::optional<PendingForward> forward = std::exchange(pendingForward_, std::nullopt);
    if (!forward || targetConversationId.isEmpty() || !controller_) return;
    const std::shared_ptr<ChatTransport> transport = this->transport();
    // A command dropped for want of a connection is no forward.
    if (!transport->isAuthenticated()) {
        AppToast::instance().show(QStringLiteral("网络未连接，转发失败"), AppToast::Error);
        return;
    }
    const int n = int(forward->messageIds.size());
    if (forward->merged) {
        QVariantList messages;
        const QSet<QString> wanted(forward->messageIds.cbegin(), forward->messageIds.cend());
        // Read again: a message may have been recalled while the picker was open.
        for (const QVariant& v : selectedMessagesInOrder(controller_->messageList(), wanted)) {
            if (isForwardableMessage(v.toMap())) messages.append(v);
        }
        if (messages.isEmpty()) {
            AppToast::instance().show(QStringLiteral("所选消息已不在列表中"), AppToast::Warning);
            return;
        }
        ChatSendOptions options;
        options.contentType = MessageContentType::mergedHistory;
        if (!controller_->myUserIdText().isEmpty()) options.senderId = controller_->myUserIdText();
        transport->sendChatMessage(targetConversationId, buildMergedRecord(messages, conversation_), options);
        AppToast::instance().show(QStringLiteral("已批量转发 %1 条消息").arg(messages.size()), AppToast::Success);
        return;
    }
    for (const QString& id : forward->messageIds) {
        if (!id.isEmpty() && !isRecalledListed(id)) transport->forwardMessage(id, targetConversationId);
    }
    if (forward->fromSelection) {
        AppToast::instance().show(QStringLiteral("已逐条转发 %1 条消息").arg(n), AppToast::Success);
    }
}

void ChatPageState::forwardCancelled() { pendingForward_.reset(); }

}  // namespace qv::ui
