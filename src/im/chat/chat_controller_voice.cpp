// The voice road of the chat page: hold to talk records into a private
// temporary file, the release uploads it and sends {url, duration}; a
// cancelled recording is discarded.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "im/api/im_api.h"
#include "im/chat/chat_message_controller.h"
#include "im/content/chat_outbox.h"
#include "im/content/content_types.h"
#include "im/content/media_content.h"

namespace qv {
namespace {

// Records a voice message, uploads it and sends it. runStartRecording starts the recorder,
// stopRecording ends it and decides between sending and discarding, and sendVoiceFile shows the
// pending bubble and uploads. Starting takes time, so recordingStartPending_ marks the gap before
// isRecording_; a stop in that gap just sets stopAfterStart_, and the start carries it out when it
// settles. recordingCancelled_ travels the same way and turns the stop into a discard. The
// controller may be destroyed during an await, so its members are used again after a check of a
// QPointer.
const QString kVoiceCategory = QStringLiteral("IM_MEDIA");

QString voiceBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// {"url", "duration"} in that order, as the server stores it.
QString orderedVoiceContent(const QString& url, int seconds) {
    // Lets the JSON writer do the quoting and escaping: the url x is written as the array ["x"],
    // mid(1) drops the opening bracket and chopped(1) the closing one, leaving "x" with its
    // quotes.
    const QString quotedUrl =
        QString::fromUtf8(QJsonDocument(QJsonArray{url}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    return QStringLiteral("{\"url\":%1,\"duration\":%2}").arg(quotedUrl).arg(seconds);
}

// A recording whose page went while the recorder was starting: nobody is
// left to stop it, so it is stopped here and its file thrown away.
QCoro::Task<void> discardOrphanedRecording(ChatMediaHooks hooks, QString path) {
    std::optional<QString> recorded;
    if (hooks.stopVoiceRecording) {
        try {
            auto stopping = hooks.stopVoiceRecording();
            recorded = co_await std::move(stopping);
        } catch (const std::exception& e) {
            ImLogger::instance().warn(kVoiceCategory, QStringLiteral("voice record stop failed"),
                                      {{"error", QString::fromUtf8(e.what())}});
        }
    }
    // Done even when the stop failed or no stop hook exists, since the path given to the recorder
    // is known. A different path reported by the recorder is removed as well.
    QFile::remove(path);
    if (recorded && *recorded != path) QFile::remove(*recorded);
}

}  // namespace

void ChatMessageController::startRecording() { spawn(runStartRecording(), QStringLiteral("voice start")); }

void ChatMessageController::finishRecording() { spawn(stopRecording(), QStringLiteral("voice stop")); }

void ChatMessageController::cancelRecording() {
    // With nothing recording or starting there is nothing to cancel, and the flag is not raised.
    if (!isRecording_ && !recordingStartPending_) {
        return;
    }
    // Set before the stop is spawned, because stopRecording reads it to choose between sending and
    // discarding.
    recordingCancelled_ = true;
    spawn(stopRecording(), QStringLiteral("voice cancel"));
}

QCoro::Task<void> ChatMessageController::runStartRecording() {
    // A second press while a recording runs or is starting is ignored, so at most one start is
    // pending.
    if (disposed_ || isRecording_ || recordingStartPending_ || !conversationId_) {
        co_return;
    }
    // Every refusal is announced too: the input waits for an answer to its
    // press.
    if (!ensureOutbox()->checkCanMessagePeer()) {
        Q_EMIT recordingChanged();
        co_return;
    }
    const ChatMediaHooks hooks = ChatMediaHooks::current();
    // The permission is asked for last, once the hooks it would serve are known to exist.
    if (!hooks.startVoiceRecording || !hooks.microphonePermission || !hooks.microphonePermission(true)) {
        toast(QStringLiteral("无法使用麦克风，请检查录音权限"), QStringLiteral("error"));
        Q_EMIT recordingChanged();
        co_return;
    }
    const QString folder = hooks.temporaryFolder ? hooks.temporaryFolder() : QString();
    // A fresh uuid gives each recording its own file, so a new one does not overwrite one still
    // being uploaded.
    const QString path = folder + QStringLiteral("/voice_") + generateUuidV4() + QStringLiteral(".m4a");
    QPointer<ChatMessageController> self(this);
    // Raised before the await, so that a release or cancel during the start is deferred rather
    // than lost.
    recordingStartPending_ = true;
    recordingCancelled_ = false;
    bool started = false;
    QString failure;
    try {
        auto starting = hooks.startVoiceRecording(path);
        co_await std::move(starting);
        started = true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Comes before the first use of a member after the await. A start that failed has no recording
    // to discard.
    if (!self) {
        if (started) spawn(discardOrphanedRecording(hooks, path), QStringLiteral("voice discard"));
        co_return;
    }
    recordingStartPending_ = false;
    // Read and cleared in one step; left set, it would stop the next recording as soon as it
    // started.
    const bool stopWaiting = std::exchange(stopAfterStart_, false);
    if (!started) {
        recordingCancelled_ = false;
        ImLogger::instance().warn(kVoiceCategory, QStringLiteral("voice record start failed"), {{"error", failure}});
        Q_EMIT recordingStartSettled();
        Q_EMIT recordingChanged();
        toast(QStringLiteral("录音失败"), QStringLiteral("error"));
        co_return;
    }
    isRecording_ = true;
    recordingSeconds_ = 0;
    // The monotonic clock keeps the length right when the system time is changed during the
    // recording.
    recordingStartedAt_ = Clock::instance().monotonicMs();
    recordingTimer_ = Clock::instance().repeating(1000, [this] {
        // Worked out from the start time instead of counting ticks, so a late tick does not lose
        // time: at 3400 ms it gives 3.
        recordingSeconds_ = int((Clock::instance().monotonicMs() - recordingStartedAt_) / 1000);
        Q_EMIT recordingChanged();
        // Reaching the limit takes the same road as a release, so the recording is sent, not
        // thrown away.
        if (recordingSeconds_ >= kMaxRecordingSeconds) {
            finishRecording();
        }
    });
    Q_EMIT recordingStartSettled();
    Q_EMIT recordingChanged();
    // Runs the stop that came during the start. isRecording_ is set by now, and
    // recordingCancelled_ still tells whether that stop was a cancel.
    if (stopWaiting) {
        auto stopping = stopRecording();
        co_await std::move(stopping);
    }
}

QCoro::Task<void> ChatMessageController::stopRecording() {
    debugConsolePrint(QStringLiteral("[VOICE] stopRecording called, isRecording=%1, recordingCancelled=%2, seconds=%3")
                          .arg(voiceBool(isRecording_), voiceBool(recordingCancelled_))
                          .arg(recordingSeconds_));
    if (recordingStartPending_) {
        // Nothing waits here: a page that goes meanwhile would leave this
        // stop waiting for ever. The start runs the stop once it settles.
        debugConsolePrint(QStringLiteral("[VOICE] stop deferred until startRecording completes"));
        stopAfterStart_ = true;
        co_return;
    }
    QPointer<ChatMessageController> self(this);
    // Cancelled before the await, so that no tick calls finishRecording while the recorder is
    // stopping.
    recordingTimer_.cancel();
    if (!isRecording_) {
        debugConsolePrint(QStringLiteral("[VOICE] stopRecording SKIP — isRecording=false"));
        recordingCancelled_ = false;
        co_return;
    }
    // Taken before the recorder is awaited: a second stop meanwhile skips.
    const bool cancelled = recordingCancelled_;
    const qint64 elapsedMs = Clock::instance().monotonicMs() - recordingStartedAt_;
    // Falls back to the last ticked value when the clock shows no time passed.
    const int duration = elapsedMs > 0 ? int(elapsedMs / 1000) : recordingSeconds_;
    // Cleared before the await along with the other flags, so the page leaves its recording state
    // without waiting for the recorder.
    isRecording_ = false;
    recordingCancelled_ = false;
    recordingSeconds_ = 0;
    Q_EMIT recordingChanged();
    const ChatMediaHooks hooks = ChatMediaHooks::current();
    std::optional<QString> path;
    if (hooks.stopVoiceRecording) {
        try {
            auto stopping = hooks.stopVoiceRecording();
            path = co_await std::move(stopping);
        } catch (const std::exception& e) {
            ImLogger::instance().warn(kVoiceCategory, QStringLiteral("voice record stop failed"),
                                      {{"error", QString::fromUtf8(e.what())}});
        }
    }
    // Whole seconds round down, so 900 ms would give 0; a recording long enough to be sent states
    // at least 1.
    const int seconds = std::max(1, duration);
    debugConsolePrint(QStringLiteral("[VOICE] recorder.stop() path=%1").arg(path.value_or(QStringLiteral("null"))));
    debugConsolePrint(QStringLiteral("[VOICE] stopRecording — wasCancelled=%1, path=%2, realSeconds=%3, seconds=%4")
                          .arg(voiceBool(cancelled), path.value_or(QStringLiteral("null")))
                          .arg(duration)
                          .arg(seconds));
    // self is tested before self->disposed_ is read. A recording that will not be sent loses its
    // file here, as no later step would remove it.
    if (cancelled || !path || !self || self->disposed_) {
        debugConsolePrint(QStringLiteral("[VOICE] stopRecording SKIP send — cancelled=%1, nullPath=%2")
                              .arg(voiceBool(cancelled || !self), voiceBool(!path)));
        if (path) QFile::remove(*path);
        co_return;
    }
    // A click is no hold: the recorder has written next to nothing, and an
    // upload of it would only come back as a failed voice bubble.
    if (elapsedMs < kMinRecordingMs) {
        debugConsolePrint(QStringLiteral("[VOICE] stopRecording SKIP send — too short, ms=%1").arg(elapsedMs));
        QFile::remove(*path);
        toast(QStringLiteral("说话时间太短，请按住麦克风说话"), QStringLiteral("info"));
        co_return;
    }
    auto sending = self->sendVoiceFile(*path, seconds);
    co_await std::move(sending);
}

QCoro::Task<void> ChatMessageController::sendVoiceFile(QString path, int seconds) {
    if (!conversationId_ || disposed_) {
        co_return;
    }
    QPointer<ChatMessageController> self(this);
    const QString id = generateUuidV4();
    // Copied before the first await, so the bubble and the upload use the same conversation even
    // if the controller's own changes.
    const QString conversation = *conversationId_;
    const QString me = myUserIdText();
    ImLogger::instance().info(kVoiceCategory, QStringLiteral("voice send enter"),
                              {{"tempId", id}, {"convId", conversation}, {"duration", seconds}});
    // The bubble is added before the upload starts. Its url is the local path, the form that
    // isLocalMediaEntry recognises as still to be uploaded.
    auto inserting = insertPendingMedia(id, {{"url", path}, {"duration", seconds}}, MessageContentType::voice,
                                        QStringLiteral("上传中..."));
    co_await std::move(inserting);
    if (!self) {
        co_return;
    }
    OutgoingUpload upload;
    // The same id as the pending entry, which ties the upload and its outcome to that bubble.
    upload.clientMessageId = id;
    upload.conversationId = conversation;
    upload.senderId = me;
    upload.contentType = MessageContentType::voice;
    upload.category = QStringLiteral("voices");
    upload.path = path;
    // Captures the path and length by value and no controller, so it does not depend on the page
    // still being there.
    upload.content = [path, seconds](const MediaUploadResult& result) {
        // The own voice plays from the recording, not from a download.
        const ChatMediaHooks hooks = ChatMediaHooks::current();
        if (hooks.rememberLocalVoice) {
            hooks.rememberLocalVoice(*result.url, path);
        }
        return orderedVoiceContent(*result.url, seconds);
    };
    upload.failed = [id](const MediaUploadResult& result) {
        ImLogger::instance().warn(kVoiceCategory, QStringLiteral("voice upload failed"),
                                  {{"tempId", id}, {"error", result.message.value_or(QString())}});
        // Unlike a resend, a first send that fails hands back a toast.
        return std::optional<UploadFailureToast>(UploadFailureToast{QStringLiteral("语音发送失败")});
    };
    auto uploading = uploadThenSend(std::move(upload));
    co_await std::move(uploading);
}

}  // namespace qv
