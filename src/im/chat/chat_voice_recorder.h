#pragma once

#include <QObject>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"

namespace qv {

class ChatMediaSender;
class ChatSendContext;
class LocalMediaFiles;
class VoiceCapture;

// Hold to talk in one open chat. A press starts a recording once the
// microphone may be used and the peer may be written to; the release sends
// it as a voice message of its whole seconds (through the media sender),
// unless it came within kMinRecordingMs (a click, refused with a toast); a
// cancel (the field tapped, the page left, the release outside the button)
// discards it. A recording ends by itself after kMaxRecordingSeconds and is
// sent. The recorder itself is the chat's voice capture.
// UI thread only.
class ChatVoiceRecorder : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRecordingSeconds = 60;
    static constexpr qint64 kMinRecordingMs = 1000;

    ChatVoiceRecorder(ChatSendContext& chat, ChatMediaSender& media, std::shared_ptr<VoiceCapture> capture,
                      std::shared_ptr<LocalMediaFiles> files, QObject* parent = nullptr);

    void startRecording();
    void finishRecording();
    void cancelRecording();
    QCoro::Task<void> runStartRecording();
    QCoro::Task<void> stopRecording();

    bool isRecording() const { return isRecording_; }
    bool recordingCancelled() const { return recordingCancelled_; }
    int recordingSeconds() const { return recordingSeconds_; }

Q_SIGNALS:
    void recordingChanged();
    // A pending start of the recorder has completed (or failed).
    void recordingStartSettled();

private:
    ChatSendContext& chat_;
    ChatMediaSender& media_;
    std::shared_ptr<VoiceCapture> capture_;
    std::shared_ptr<LocalMediaFiles> files_;
    bool isRecording_ = false;
    bool recordingCancelled_ = false;
    bool recordingStartPending_ = false;
    // A stop (or cancel) asked for while the start was pending: the start
    // runs it once it settles.
    bool stopAfterStart_ = false;
    int recordingSeconds_ = 0;
    qint64 recordingStartedAt_ = 0;
    Timer recordingTimer_;
};

}  // namespace qv
