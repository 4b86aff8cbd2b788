// The voice road of the chat page: hold to talk records into a private
// temporary file, the release uploads it and sends {url, duration}; a
// cancelled recording is discarded.

#include <QFile>
#include <QPointer>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "im/chat/chat_media_sender.h"
#include "im/chat/chat_send_context.h"
#include "im/chat/chat_voice_recorder.h"
#include "im/content/chat_media.h"
#include "im/content/content_types.h"
#include "im/content/media_content.h"

namespace qv {
namespace {

const QString kVoiceCategory = QStringLiteral("IM_MEDIA");

QString voiceBool(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// A recording whose page went while the recorder was starting: nobody is
// left to stop it, so it is stopped here and its file thrown away.
QCoro::Task<void> discardOrphanedRecording(std::shared_ptr<VoiceCapture> capture, QString path) {
    // The recorder is held by value, so it lives through the await although the page's object is
    // gone.
    std::optional<QString> recorded;
    try {
        auto stopping = capture->stopVoiceRecording();
        recorded = co_await std::move(stopping);
    } catch (const std::exception& e) {
        ImLogger::instance().warn(kVoiceCategory, QStringLiteral("voice record stop failed"),
                                  {{"error", QString::fromUtf8(e.what())}});
    }
    // Also runs when the stop failed and recorded is empty. The recorder may name another file
    // than the one asked for, so both are removed.
    QFile::remove(path);
    if (recorded && *recorded != path) QFile::remove(*recorded);
}

}  // namespace

ChatVoiceRecorder::ChatVoiceRecorder(ChatSendContext& chat, ChatMediaSender& media,
                                     std::shared_ptr<VoiceCapture> capture, std::shared_ptr<LocalMediaFiles> files,
                                     QObject* parent)
    : QObject(parent), chat_(chat), media_(media), capture_(std::move(capture)), files_(std::move(files)) {}

void ChatVoiceRecorder::startRecording() { spawn(runStartRecording(), QStringLiteral("voice start")); }

void ChatVoiceRecorder::finishRecording() { spawn(stopRecording(), QStringLiteral("voice stop")); }

void ChatVoiceRecorder::cancelRecording() {
    // Without this check a stray cancel would set the flag with no recording for it to apply to.
    if (!isRecording_ && !recordingStartPending_) {
        return;
    }
    // Set before the stop, which reads it to choose between sending and discarding. While a start
    // is pending it stays set until the deferred stop runs.
    recordingCancelled_ = true;
    spawn(stopRecording(), QStringLiteral("voice cancel"));
}

QCoro::Task<void> ChatVoiceRecorder::runStartRecording() {
    if (!chat_.isOpen() || isRecording_ || recordingStartPending_ || !chat_.targetConversationId()) {
        co_return;
    }
    // Every refusal is announced too: the input waits for an answer to its
    // press.
    if (!chat_.canMessagePeer()) {
        Q_EMIT recordingChanged();
        co_return;
    }
    // A copy of its own, because the member may be gone once the start has been awaited.
    const std::shared_ptr<VoiceCapture> capture = capture_;
    if (!capture->microphonePermission(true)) {
        chat_.showToast(QStringLiteral("无法使用麦克风，请检查录音权限"), QStringLiteral("error"));
        Q_EMIT recordingChanged();
        co_return;
    }
    const QString folder = files_->temporaryFolder();
    // The fresh UUID keeps one recording from overwriting another whose upload still reads its
    // file.
    const QString path = folder + QStringLiteral("/voice_") + generateUuidV4() + QStringLiteral(".m4a");
    // The object can be destroyed during the await below; no member may be touched after it until
    // self has been tested.
    QPointer<ChatVoiceRecorder> self(this);
    // Set before the await: a second press is then turned away at the top, and a release in the
    // meantime is deferred by stopRecording.
    recordingStartPending_ = true;
    recordingCancelled_ = false;
    bool started = false;
    QString failure;
    try {
        auto starting = capture->startVoiceRecording(path);
        co_await std::move(starting);
        started = true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Tested for success and failure alike, before any member is used. A start that failed leaves
    // no running recorder to stop.
    if (!self) {
        if (started) spawn(discardOrphanedRecording(capture, path), QStringLiteral("voice discard"));
        co_return;
    }
    recordingStartPending_ = false;
    // Read and cleared in one step, also when the start failed; a flag left behind would stop the
    // next recording as soon as it began.
    const bool stopWaiting = std::exchange(stopAfterStart_, false);
    if (!started) {
        recordingCancelled_ = false;
        ImLogger::instance().warn(kVoiceCategory, QStringLiteral("voice record start failed"), {{"error", failure}});
        Q_EMIT recordingStartSettled();
        Q_EMIT recordingChanged();
        chat_.showToast(QStringLiteral("录音失败"), QStringLiteral("error"));
        co_return;
    }
    isRecording_ = true;
    recordingSeconds_ = 0;
    recordingStartedAt_ = Clock::instance().monotonicMs();
    recordingTimer_ = Clock::instance().repeating(1000, [this] {
        // Measured from the start instead of counting ticks, so late ticks add no error: one that
        // comes at 3400 ms shows 3.
        recordingSeconds_ = int((Clock::instance().monotonicMs() - recordingStartedAt_) / 1000);
        Q_EMIT recordingChanged();
        // Reaching the limit acts like a release: the recording is sent, not dropped.
        if (recordingSeconds_ >= kMaxRecordingSeconds) {
            finishRecording();
        }
    });
    Q_EMIT recordingStartSettled();
    Q_EMIT recordingChanged();
    // Runs only now that isRecording_ is set, since stopRecording would otherwise skip. If the
    // press was cancelled during the start, recordingCancelled_ is still true and the file is
    // discarded.
    if (stopWaiting) {
        auto stopping = stopRecording();
        co_await std::move(stopping);
    }
}

// The one way out for a release, the time limit and a cancel; recordingCancelled_ tells them
// apart.
QCoro::Task<void> ChatVoiceRecorder::stopRecording() {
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
    QPointer<ChatVoiceRecorder> self(this);
    recordingTimer_.cancel();
    if (!isRecording_) {
        debugConsolePrint(QStringLiteral("[VOICE] stopRecording SKIP — isRecording=false"));
        // Cleared here too, so that a cancel which found nothing to stop does not linger.
        recordingCancelled_ = false;
        co_return;
    }
    // Taken before the recorder is awaited: a second stop meanwhile skips.
    const bool cancelled = recordingCancelled_;
    const qint64 elapsedMs = Clock::instance().monotonicMs() - recordingStartedAt_;
    // Whole seconds, rounded down: 3700 ms gives 3. The count of the last tick serves only when
    // the clock shows no time passed.
    const int duration = elapsedMs > 0 ? int(elapsedMs / 1000) : recordingSeconds_;
    isRecording_ = false;
    recordingCancelled_ = false;
    recordingSeconds_ = 0;
    Q_EMIT recordingChanged();
    const std::shared_ptr<VoiceCapture> capture = capture_;
    // Stays empty when the recorder returns no file or throws; both end in the skip below.
    std::optional<QString> path;
    try {
        auto stopping = capture->stopVoiceRecording();
        path = co_await std::move(stopping);
    } catch (const std::exception& e) {
        ImLogger::instance().warn(kVoiceCategory, QStringLiteral("voice record stop failed"),
                                  {{"error", QString::fromUtf8(e.what())}});
    }
    // A recording of under a second that still passes the length check goes out as 1 second, not
    // 0.
    const int seconds = std::max(1, duration);
    debugConsolePrint(QStringLiteral("[VOICE] recorder.stop() path=%1").arg(path.value_or(QStringLiteral("null"))));
    debugConsolePrint(QStringLiteral("[VOICE] stopRecording — wasCancelled=%1, path=%2, realSeconds=%3, seconds=%4")
                          .arg(voiceBool(cancelled), path.value_or(QStringLiteral("null")))
                          .arg(duration)
                          .arg(seconds));
    // The self test must come before chat_ is reached through it, as the page may have gone during
    // the await. Whatever the reason for skipping, a file that was written is removed.
    if (cancelled || !path || !self || !self->chat_.isOpen()) {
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
        chat_.showToast(QStringLiteral("说话时间太短，请按住麦克风说话"), QStringLiteral("info"));
        co_return;
    }
    // The file is not removed on this way, because the sender still has to read it.
    auto sending = self->media_.sendVoiceFile(*path, seconds);
    co_await std::move(sending);
}

}  // namespace qv
