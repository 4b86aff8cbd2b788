#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/clock.h"
#include "core/base/life_guard.h"
#include "media/asr_service.h"

namespace qv {
class VoicePlayer;
}

namespace qv::ui {

class MediaBackends;
class PageServices;

// The state of one voice message bubble: the voice named by the message
// (read once), the shared playback state of that voice, its transcript.
//
// Made in QML, it plays and transcribes with its engine's media backends
// (bound in classBegin); made elsewhere, with the ones it is handed. None:
// the process's voice player, transcript store and speech-to-text service.
class VoiceMessageBubbleState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariantMap message READ message WRITE setMessage NOTIFY contentChanged)
    Q_PROPERTY(bool hasUrl READ hasUrl NOTIFY contentChanged)
    Q_PROPERTY(int durationSeconds READ durationSeconds NOTIFY contentChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY contentChanged)
    Q_PROPERTY(double maxWidth READ maxWidth NOTIFY contentChanged)
    Q_PROPERTY(double minWidth READ minWidth CONSTANT)
    Q_PROPERTY(bool active READ active NOTIFY playbackChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY playbackChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playbackChanged)
    Q_PROPERTY(double progress READ progress NOTIFY playbackChanged)
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(bool hasTranscript READ hasTranscript NOTIFY transcriptChanged)
    Q_PROPERTY(bool transcribing READ transcribing NOTIFY transcribingChanged)

public:
    static constexpr const char* kTranscribeFailed = "语音识别失败，请重试";
    static constexpr const char* kPlaybackFailed = "语音播放失败";
    // How long a bubble stays on screen before its voice is fetched: bubbles
    // that a scroll only passes start no download.
    static constexpr qint64 kPrefetchDelayMs = 800;

    explicit VoiceMessageBubbleState(QObject* parent = nullptr);
    explicit VoiceMessageBubbleState(PageServices* services, QObject* parent = nullptr);
    ~VoiceMessageBubbleState() override;

    void classBegin() override;
    void componentComplete() override {}

    QVariantMap message() const { return message_; }
    // The first message set is read; later ones are kept but not re-read.
    void setMessage(const QVariantMap& message);
    std::optional<QString> url() const { return url_; }
    bool hasUrl() const { return url_.has_value(); }
    int durationSeconds() const { return durationSeconds_; }
    QString durationText() const;
    double maxWidth() const;
    static double minWidth() { return 80.0; }
    bool active() const;
    bool loading() const;
    bool playing() const;
    double progress() const;
    QString transcript() const;
    bool hasTranscript() const { return !transcript().isNull(); }
    bool transcribing() const { return transcribing_; }

    // The bubble left the screen (hidden) or came back: a pending fetch is
    // dropped, or waited for again.
    Q_INVOKABLE void setShown(bool shown);
    // A tap on the bubble or its play button.
    Q_INVOKABLE void toggle();
    // The slider dragged to fraction; only the voice in the player seeks.
    Q_INVOKABLE void seekTo(double fraction);
    Q_INVOKABLE void transcribe();
    QCoro::Task<void> runTranscribe();

Q_SIGNALS:
    void contentChanged();
    void playbackChanged();
    void transcriptChanged();
    void transcribingChanged();

private:
    void bind(PageServices* services);
    VoicePlayer& player() const;
    TranscriptStore& transcripts() const;

    std::shared_ptr<MediaBackends> media_;
    VoicePlayer* player_ = nullptr;
    TranscriptStore* transcripts_ = nullptr;
    QVariantMap message_;
    bool parsed_ = false;
    std::optional<QString> url_;
    int durationSeconds_ = 0;
    bool transcribing_ = false;
    Timer prefetch_;
    bool tapped_ = false;  // this bubble's tap is the one in the player
    LifeGuard guard_;
};

// The "转文字" item of a message's context menu: offered for a voice
// message that is not recalled and has no transcript yet; it stores the
// transcript under the same key as the bubble, so the bubble shows it.
// The menu calls transcribe() and closes when closeRequested comes:
// with "asr_failed" the message item shows the failure toast.
class MessageTranscribeState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariantMap message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool offered READ offered NOTIFY offeredChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString label READ label NOTIFY busyChanged)

public:
    static constexpr const char* kFailedAction = "asr_failed";

    // Services as for the voice bubble.
    explicit MessageTranscribeState(QObject* parent = nullptr);
    explicit MessageTranscribeState(PageServices* services, QObject* parent = nullptr);
    ~MessageTranscribeState() override;

    void classBegin() override;
    void componentComplete() override {}

    const QVariantMap& message() const { return message_; }
    void setMessage(const QVariantMap& message);
    bool offered() const;
    bool busy() const { return busy_; }
    QString label() const;

    Q_INVOKABLE void transcribe();
    // The menu went away: a later answer closes nothing.
    Q_INVOKABLE void menuClosed();
    QCoro::Task<void> runTranscribe();

Q_SIGNALS:
    void messageChanged();
    void offeredChanged();
    void busyChanged();
    // action: "" (close with no action) or kFailedAction.
    void closeRequested(const QString& action);

private:
    void bind(PageServices* services);
    TranscriptStore& transcripts() const;

    std::shared_ptr<MediaBackends> media_;
    TranscriptStore* transcripts_ = nullptr;
    QVariantMap message_;
    std::optional<QString> url_;
    bool busy_ = false;
    LifeGuard guard_;
};

}  // namespace qv::ui
