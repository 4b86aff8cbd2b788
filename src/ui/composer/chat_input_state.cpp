/*
 * Carries out the input actions of a chat page: sending, mentions, pasting, dropping and voice
 * recording. Nothing here touches the field, the recorder or a file dialog; results leave as
 * signals or as returned text-and-cursor maps for the view to apply. Texts, stickers and dice
 * prefer the send target over the outbox, while the quote, mentions and draft stay with the
 * outbox. A recording is a handshake: a press raises a request, and setRecordingActive brings the
 * recorder's answer. Opening the emoji panel and recording exclude each other.
 */
#include "ui/composer/chat_input_state.h"

#include <QUrl>
#include <algorithm>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "core/sdk/payload_readers.h"
#include "im/content/chat_outbox.h"
#include "ui/messages/chat_view_rules.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/desktop_platform.h"

namespace qv::ui {
namespace {

// Matches are exact and case-sensitive; any other type shows as Info.
AppToast::Type inputToastType(const QString& type) {
    if (type == QLatin1String("warning")) return AppToast::Warning;
    if (type == QLatin1String("error")) return AppToast::Error;
    if (type == QLatin1String("success")) return AppToast::Success;
    return AppToast::Info;
}

QVariantMap inputEdit(const QString& text, int cursor) {
    return {{QStringLiteral("text"), text}, {QStringLiteral("cursor"), cursor}};
}

QString pastePlatformName() {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

}  // namespace

QString desktopPastePayloadText(DesktopPastePayload payload) {
    switch (payload) {
        case DesktopPastePayload::files:
            return QStringLiteral("DesktopPastePayload.files");
        case DesktopPastePayload::imageBytes:
            return QStringLiteral("DesktopPastePayload.imageBytes");
        case DesktopPastePayload::text:
            return QStringLiteral("DesktopPastePayload.text");
    }
    // Reached only by a value outside the enumerators; it keeps every path returning a string.
    return QStringLiteral("DesktopPastePayload.text");
}

// Files win over a picture, and a picture that is present but empty counts as none. An imageBytes
// answer therefore guarantees that the optional holds bytes, which handlePaste relies on when it
// dereferences it.
DesktopPastePayload chooseDesktopPastePayload(const QStringList& files, const std::optional<QByteArray>& image) {
    if (!files.isEmpty()) return DesktopPastePayload::files;
    if (image && !image->isEmpty()) return DesktopPastePayload::imageBytes;
    return DesktopPastePayload::text;
}

ChatInputState::ChatInputState(QObject* parent) : ChatInputState(nullptr, parent) {}

ChatInputState::ChatInputState(PageServices* services, QObject* parent) : QObject(parent), services_(services) {}

// QObject's own destructor drops connections only after this class's members are gone, so both are
// cut here first.
ChatInputState::~ChatInputState() {
    QObject::disconnect(toasts_);
    QObject::disconnect(replyWatch_);
}

void ChatInputState::setOutbox(ChatOutbox* outbox, bool showToasts) {
    QObject::disconnect(toasts_);
    QObject::disconnect(replyWatch_);
    outbox_ = outbox;
    if (outbox && showToasts) {
        toasts_ = connect(outbox, &ChatOutbox::toastRequested, this, [](const QString& message, const QString& type) {
            AppToast::instance().show(message, inputToastType(type));
        });
    }
    if (outbox) {
        // Whoever changes the quote (the rows, a recall, the text road
        // taking it), the bar follows.
        replyWatch_ = connect(outbox, &ChatOutbox::replyTargetChanged, this, &ChatInputState::replyTargetChanged);
    }
    // Sent for a null outbox too: replyTarget reads through the outbox, so a swap can change the
    // quote without the outbox signalling anything.
    Q_EMIT replyTargetChanged();
}

// Signals without comparing, unlike the other setters, so setting an equal map still makes isGroup
// be read again.
void ChatInputState::setConversation(const QVariantMap& conversation) {
    conversation_ = conversation;
    Q_EMIT conversationChanged();
}

void ChatInputState::setConversationId(const QString& id) {
    if (id == conversationId_) return;
    conversationId_ = id;
    Q_EMIT conversationChanged();
}

void ChatInputState::setMyUserId(const QString& id) {
    if (id == myUserId_) return;
    myUserId_ = id;
    Q_EMIT conversationChanged();
}

bool ChatInputState::isGroup() const { return toIntOr(conversation_.value(QStringLiteral("type"))) == 1; }

// Without an outbox or a quote the answer is an invalid QVariant, not an empty map.
QVariant ChatInputState::replyTarget() const {
    if (!outbox_ || !outbox_->replyTarget()) return {};
    return *outbox_->replyTarget();
}

void ChatInputState::setRecordingActive(bool active) {
    // The recorder answered the press: started, refused or stopped.
    recordingRequested_ = false;
    if (active == recordingActive_) return;
    recordingActive_ = active;
    Q_EMIT recordingChanged();
}

void ChatInputState::setEmojiPanelOpen(bool open) {
    if (open == emojiPanelOpen_) return;
    emojiPanelOpen_ = open;
    Q_EMIT emojiPanelOpenChanged();
}

void ChatInputState::setDragging(bool dragging) {
    if (dragging == isDraggingFiles_) return;
    isDraggingFiles_ = dragging;
    Q_EMIT isDraggingFilesChanged();
}

bool ChatInputState::sendInputText(const QString& text, bool composing) {
    if (composing || text.trimmed().isEmpty()) return false;
    // Counts the untrimmed text, since that is what gets sent; a text exactly at the limit passes.
    // This return comes before the panel and draft steps below, so both stay as they were.
    if (text.size() > ChatViewRules::kMaxTextLength) {
        AppToast::instance().show(QStringLiteral("消息过长,请精简到 5000 字以内"), AppToast::Warning);
        return false;
    }
    const bool sent = sendTarget_ ? sendTarget_->sendText(text)
                                  : (outbox_ && outbox_->sendText(text) == ChatOutbox::SendOutcome::sent);
    if (sent) {
        Q_EMIT clearInputRequested();
        // The local bool hides the signal of the same name, hence the explicit this.
        Q_EMIT this->sent();
    }
    closeEmojiPanel();
    if (!conversationId_.isEmpty() && outbox_) outbox_->clearDraft(conversationId_);
    return sent;
}

// Cancels a recording in both directions of the toggle. Focus is asked for only on closing, so
// that typing can go on.
void ChatInputState::toggleEmojiPanel() {
    cancelVoiceRecording();
    setEmojiPanelOpen(!emojiPanelOpen_);
    if (!emojiPanelOpen_) Q_EMIT focusInputRequested();
}

void ChatInputState::closeEmojiPanel() { setEmojiPanelOpen(false); }

void ChatInputState::fieldTapped() {
    cancelVoiceRecording();
    closeEmojiPanel();
}

void ChatInputState::setReplyTarget(const QVariantMap& message) {
    if (!outbox_) return;
    outbox_->setReplyTarget(message);
    Q_EMIT focusInputRequested();
}

// Focus returns to the field even without an outbox, whereas setReplyTarget does nothing at all in
// that case.
void ChatInputState::cancelReply() {
    if (outbox_) outbox_->setReplyTarget(std::nullopt);
    Q_EMIT focusInputRequested();
}

QVariantMap ChatInputState::insertAtCursor(const QString& text, int selectionStart, int selectionEnd,
                                           const QString& inserted) {
    const int length = static_cast<int>(text.size());
    if (selectionStart < 0 || selectionEnd < 0) {
        return inputEdit(text + inserted, length + static_cast<int>(inserted.size()));
    }
    // Clamping keeps a selection that is out of date within the text, and an end before the start
    // becomes an empty selection. For example, "hello" with selection 1 to 3 and "XY" inserted
    // gives "hXYlo" with the cursor at 3.
    const int start = std::min(selectionStart, length);
    const int end = std::clamp(selectionEnd, start, length);
    return inputEdit(text.left(start) + inserted + text.mid(end), start + static_cast<int>(inserted.size()));
}

QVariantMap ChatInputState::completeMention(const QString& userId, const QString& name, const QString& text,
                                            int mentionAt, int cursor) {
    const int length = static_cast<int>(text.size());
    if (userId.isEmpty() || mentionAt < 0 || mentionAt >= length) return {};
    const QString before = text.left(mentionAt);
    // The typed query runs from the "@" to the cursor; a cursor at or
    // before the "@" cannot end it (the "@" would be written twice).
    const int from = std::max(cursor, mentionAt + 1);
    const QString after = from < length ? text.mid(from) : QString();
    if (outbox_) outbox_->addMention(userId);
    Q_EMIT mentionAdded(userId);
    Q_EMIT focusInputRequested();
    // The 2 counts the "@" and the trailing space. For "hi @bo" with mentionAt 3, cursor 6 and
    // name "Bob", the text becomes "hi @Bob " and the cursor 3 + 3 + 2 = 8.
    return inputEdit(before + u'@' + name + u' ' + after, static_cast<int>(before.size() + name.size()) + 2);
}

QVariantMap ChatInputState::mentionUserFromAvatar(const QString& userId, const QString& name, const QString& text,
                                                  int selectionStart, int selectionEnd) {
    // An empty map tells the view to leave the field alone. The outbox is required here, because
    // it builds the new text itself, while completeMention can do without one.
    if (!isGroup() || userId.isEmpty() || userId == myUserId_ || inputBlockedByMute_ || !outbox_) return {};
    cancelVoiceRecording();
    closeEmojiPanel();
    const auto inserted = outbox_->insertMention(userId, name, text, selectionStart, selectionEnd);
    if (!inserted) return {};
    Q_EMIT mentionAdded(userId);
    Q_EMIT focusInputRequested();
    return inputEdit(inserted->text, inserted->cursor);
}

bool ChatInputState::sendSticker(const QVariantMap& sticker) {
    const bool left = sendTarget_ ? sendTarget_->sendSticker(sticker) : (outbox_ && outbox_->sendSticker(sticker));
    if (left) Q_EMIT sent();
    return left;
}

bool ChatInputState::sendDice() {
    const bool left = sendTarget_ ? sendTarget_->sendDice() : (outbox_ && outbox_->sendDice());
    if (left) Q_EMIT sent();
    return left;
}

void ChatInputState::pickFile() {
    if (fileSendingAvailable_) {
        Q_EMIT filePickRequested();
    } else {
        AppToast::instance().show(QString::fromUtf8(kFilesUnavailable), AppToast::Info);
    }
}

void ChatInputState::pickMedia() {
    if (fileSendingAvailable_) {
        Q_EMIT mediaPickRequested();
    } else {
        AppToast::instance().show(QString::fromUtf8(kMediaUnavailable), AppToast::Info);
    }
}

void ChatInputState::sendFiles(const QStringList& paths) {
    // The request goes out whether or not sending is available; the flag only decides whether the
    // toast follows. The picker buttons differ: they emit or show the toast, never both.
    Q_EMIT filesSendRequested(paths);
    if (!fileSendingAvailable_) AppToast::instance().show(QString::fromUtf8(kFilesUnavailable), AppToast::Info);
}

void ChatInputState::sendPicture(const QByteArray& bytes) {
    Q_EMIT pastedImageSendRequested(bytes);
    if (!fileSendingAvailable_) AppToast::instance().show(QString::fromUtf8(kMediaUnavailable), AppToast::Info);
}

void ChatInputState::paste() {
    auto task = handlePaste();
    spawn(std::move(task), QStringLiteral("paste"));
}

QCoro::Task<DesktopPastePayload> ChatInputState::handlePaste() {
    // This state may be destroyed while a clipboard read is suspended. The guard is tested before
    // each use after a wait, and the clipboard is held by a local shared pointer, so the reads do
    // not depend on members.
    QPointer<ChatInputState> self(this);
    std::shared_ptr<Clipboard> clipboard = serviceOf(&PageServices::clipboard, services_, this);
    if (!clipboard) clipboard = std::make_shared<SystemClipboard>();
    QStringList files;
    try {
        auto read = clipboard->readFiles();
        files = co_await std::move(read);
        consoleLog(
            QStringLiteral("[PASTE] clipboard files count=%1 platform=%2").arg(files.size()).arg(pastePlatformName()));
    } catch (const std::exception& e) {
        // A failed read counts as no files, so the paste goes on to the picture and then the text.
        files.clear();
        consoleLog(QStringLiteral("[PASTE] failed to read clipboard files: ") + QString::fromUtf8(e.what()));
    }
    std::optional<QByteArray> image;
    if (files.isEmpty()) {
        try {
            auto read = clipboard->readImage();
            image = co_await std::move(read);
            consoleLog(QStringLiteral("[PASTE] clipboard image bytes=%1 platform=%2")
                           .arg(image ? image->size() : 0)
                           .arg(pastePlatformName()));
        } catch (const std::exception& e) {
            image.reset();
            consoleLog(QStringLiteral("[PASTE] failed to read clipboard image bytes: ") + QString::fromUtf8(e.what()));
        }
    }
    const DesktopPastePayload payload = chooseDesktopPastePayload(files, image);
    // The payload is still answered when the state is gone; only its delivery is dropped.
    if (!self) co_return payload;
    switch (payload) {
        case DesktopPastePayload::files:
            self->sendFiles(files);
            break;
        case DesktopPastePayload::imageBytes:
            self->sendPicture(*image);
            break;
        case DesktopPastePayload::text: {
            std::optional<QString> text;
            try {
                auto read = clipboard->readText();
                text = co_await std::move(read);
            } catch (const std::exception& e) {
                consoleLog(QStringLiteral("[PASTE] Error handling paste text: ") + QString::fromUtf8(e.what()));
            }
            // The text read is one more suspension, so the guard is tested again here.
            if (self && text && !text->isEmpty()) Q_EMIT self->textInsertRequested(*text);
            break;
        }
    }
    co_return payload;
}

void ChatInputState::dragEntered() { setDragging(true); }

void ChatInputState::dragExited() { setDragging(false); }

void ChatInputState::filesDropped(const QVariantList& urls) {
    // Ends the drag highlight even if nothing in the drop is usable.
    setDragging(false);
    QStringList paths;
    for (const QVariant& value : urls) {
        const QUrl url = value.typeId() == QMetaType::QUrl ? value.toUrl() : QUrl(value.toString());
        if (!url.isLocalFile()) continue;  // only files that have a path here
        const QString path = url.toLocalFile();
        if (!path.isEmpty()) paths.append(path);
    }
    if (!paths.isEmpty()) sendFiles(paths);
}

void ChatInputState::setRecordingSeconds(int seconds) {
    if (seconds == recordingSeconds_) return;
    recordingSeconds_ = seconds;
    Q_EMIT recordingChanged();
}

void ChatInputState::startVoiceRecording() {
    // recordingRequested_ covers the gap between the press and the recorder's answer, so a second
    // press in that gap cannot ask twice.
    if (inputBlockedByMute_ || recordingActive_ || recordingRequested_) return;
    setEmojiPanelOpen(false);
    recordingRequested_ = true;
    Q_EMIT voiceRecordStartRequested();
}

void ChatInputState::finishVoiceRecording() {
    if (!recordingActive_ && !recordingRequested_) return;
    // recordingActive_ is left alone: it falls when the recorder reports back through
    // setRecordingActive.
    recordingRequested_ = false;
    Q_EMIT voiceRecordFinishRequested();
}

void ChatInputState::cancelVoiceRecording() {
    // Raised on every call, even with nothing running, which is why recordingChanged is sent
    // unconditionally below.
    ++recordingGeneration_;
    if (recordingActive_ || recordingRequested_) {
        // Both flags fall before the stop request, so a handler that answers with
        // setRecordingActive(false) finds nothing to change and sends no extra signal.
        recordingActive_ = false;
        recordingRequested_ = false;
        Q_EMIT stopRecordingRequested();
    }
    Q_EMIT recordingChanged();
}

}  // namespace qv::ui
