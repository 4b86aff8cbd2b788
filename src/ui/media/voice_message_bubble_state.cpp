/*
 * Backs a voice message's bubble and the transcribe item of its menu with shared playback and
 * transcript state. Each object binds to its services' media backends or, lacking them, to
 * process-wide ones, and relays their signals as its own, so that getters look the shared state up
 * on each read. Both transcriptions go through one helper that turns a failure into an empty
 * optional, and then report it by a toast or by closeRequested. The coroutines take a guard token
 * before waiting and touch members afterwards only while it holds.
 */
#include "ui/media/voice_message_bubble_state.h"

#include <algorithm>

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "media/media_playback_rules.h"
#include "media/mpv_voice_adapter.h"
#include "media/voice_player.h"
#include "ui/kit/app_toast.h"
#include "ui/kit/page_services.h"
#include "ui/media/media_backends.h"

namespace qv::ui {
namespace {

// A flag of a message map or row: true, or the number 1 of a column.
bool transcribeMenuFlag(const QVariantMap& message, const char* camel, const char* snake) {
    // The camel-case key wins whenever it is present, even with a false value: isRecalled false
    // beside is_recalled 1 gives false.
    const QVariant value = message.contains(QLatin1String(camel)) ? message.value(QLatin1String(camel))
                                                                  : message.value(QLatin1String(snake));
    return value.typeId() == QMetaType::Bool ? value.toBool() : toIntOr(value) == 1;
}

AsrService asrOf(const std::shared_ptr<MediaBackends>& media) {
    std::optional<AsrService> asr = media ? media->asr() : std::nullopt;
    return asr ? *asr : AsrService::create();
}

// The voice's transcript, or none when the service fails.
QCoro::Task<std::optional<QString>> voiceTranscriptOrNone(AsrService asr, QString url, QString key) {
    std::optional<QString> text;
    try {
        auto request = asr.transcribeText(url, key);
        text = co_await std::move(request);
    } catch (...) {
        // Swallowing the exception lets both callers run on past their co_await and lower their
        // busy flag.
        text.reset();
    }
    co_return text;
}

}  // namespace

// A state made in QML binds once its engine is known (classBegin); one made
// in C++ at once, with the services it was handed, else the process's.
VoiceMessageBubbleState::VoiceMessageBubbleState(QObject* parent) : QObject(parent) {}

VoiceMessageBubbleState::VoiceMessageBubbleState(PageServices* services, QObject* parent) : QObject(parent) {
    bind(services);
}

VoiceMessageBubbleState::~VoiceMessageBubbleState() = default;

void VoiceMessageBubbleState::classBegin() { bind(PageServices::of(this)); }

void VoiceMessageBubbleState::bind(PageServices* services) {
    // bind can run more than once, so the old connections are cut first, or each signal would
    // arrive twice. This comes before media_ is replaced, since that may drop the last reference
    // to the old backends.
    if (player_) disconnect(player_, nullptr, this, nullptr);
    if (transcripts_) disconnect(transcripts_, nullptr, this, nullptr);
    media_ = services ? services->media : nullptr;
    VoicePlayer* player = media_ ? media_->voicePlayer() : nullptr;
    TranscriptStore* transcripts = media_ ? media_->transcripts() : nullptr;
    player_ = player ? player : &defaultVoicePlayer();
    transcripts_ = transcripts ? transcripts : &TranscriptStore::instance();
    // The player is shared, so this fires for other bubbles' voices too; active() sorts out
    // whether the state concerns this one.
    connect(player_, &VoicePlayer::stateChanged, this, &VoiceMessageBubbleState::playbackChanged);
    // Only the bubble that was tapped says that its voice could not play.
    connect(player_, &VoicePlayer::playbackFailed, this, [this](const QString& url) {
        if (tapped_ && url_ && *url_ == url) {
            // Lowering the flag limits one tap to one toast.
            tapped_ = false;
            AppToast::instance().show(QString::fromUtf8(kPlaybackFailed), AppToast::Error);
        }
    });
    connect(transcripts_, &TranscriptStore::transcriptsChanged, this, &VoiceMessageBubbleState::transcriptChanged);
}

VoicePlayer& VoiceMessageBubbleState::player() const {
    // An object made without services has not been through bind before its first use, so it is
    // bound here to the process-wide player and store. The cast is needed because const getters
    // come this way.
    if (!player_) const_cast<VoiceMessageBubbleState*>(this)->bind(nullptr);
    return *player_;
}

TranscriptStore& VoiceMessageBubbleState::transcripts() const {
    if (!transcripts_) const_cast<VoiceMessageBubbleState*>(this)->bind(nullptr);
    return *transcripts_;
}

// The first call reads the url and length and starts the prefetch wait. A repeat call replaces
// only message_, from which the transcript key is computed.
void VoiceMessageBubbleState::setMessage(const QVariantMap& message) {
    message_ = message;
    if (parsed_) {
        return;
    }
    parsed_ = true;
    const VoiceContent content = parseVoiceContent(message);
    url_ = content.url;
    durationSeconds_ = content.durationSeconds;
    Q_EMIT contentChanged();
    Q_EMIT transcriptChanged();
    setShown(true);
}

void VoiceMessageBubbleState::setShown(bool shown) {
    // Cancelling first leaves at most one fetch pending, and showing the bubble again restarts the
    // full wait. The "http" prefix also matches https; a voice at any other kind of address is not
    // prefetched.
    prefetch_.cancel();
    if (!shown || !url_ || !url_->startsWith(QLatin1String("http"))) {
        return;
    }
    // url_ is assigned only with the first message and not cleared later, so it still holds a
    // value when the timer fires.
    prefetch_ = Clock::instance().singleShot(
        kPrefetchDelayMs, [this] { spawn(player().prefetch(*url_), QStringLiteral("voice prefetch")); });
}

QString VoiceMessageBubbleState::durationText() const { return formatVoiceDuration(durationSeconds_); }

double VoiceMessageBubbleState::maxWidth() const { return voiceBubbleWidth(durationSeconds_); }

// A voice is identified by its URL alone, so two bubbles with the same URL both follow the player.
bool VoiceMessageBubbleState::active() const { return url_ && player().state().url == *url_; }

bool VoiceMessageBubbleState::loading() const { return active() && player().state().isLoading; }

bool VoiceMessageBubbleState::playing() const { return active() && player().state().isPlaying; }

double VoiceMessageBubbleState::progress() const {
    return active() ? std::clamp(player().state().progress, 0.0, 1.0) : 0.0;
}

QString VoiceMessageBubbleState::transcript() const {
    const auto& all = transcripts().transcripts();
    const auto it = all.constFind(messageKeyOf(message_));
    // A missing entry gives a null string, which hasTranscript() tells apart from a stored text
    // that is empty but not null.
    return it == all.constEnd() ? QString() : *it;
}

void VoiceMessageBubbleState::toggle() {
    if (!url_) {
        return;
    }
    // Set before the player is called, so that a failure reported during the call already finds
    // it.
    tapped_ = true;
    spawn(player().toggle(*url_), QStringLiteral("voice toggle"));
}

void VoiceMessageBubbleState::seekTo(double fraction) {
    if (active()) {
        player().seekToFraction(fraction);
    }
}

void VoiceMessageBubbleState::transcribe() { spawn(runTranscribe(), QStringLiteral("voice transcribe")); }

QCoro::Task<void> VoiceMessageBubbleState::runTranscribe() {
    if (!url_ || transcribing_) {
        co_return;
    }
    // The key is taken before the wait, so a setMessage in the meantime cannot move the answer to
    // another message.
    const QString key = messageKeyOf(message_);
    AsrService asr = asrOf(media_);
    // Text already cached under this key ends the run before transcribing_ is raised, so the
    // bubble shows no busy state.
    if (asr.cachedText(key)) {
        co_return;
    }
    transcribing_ = true;
    Q_EMIT transcribingChanged();
    const QString url = *url_;
    auto alive = guard_.token();
    auto request = voiceTranscriptOrNone(asr, url, key);
    const std::optional<QString> text = co_await std::move(request);
    if (!alive) {
        co_return;
    }
    transcribing_ = false;
    Q_EMIT transcribingChanged();
    // A text that did arrive is not kept here, since transcript() reads the store.
    if (!text) {
        AppToast::instance().show(QString::fromUtf8(kTranscribeFailed), AppToast::Info);
    }
}

MessageTranscribeState::MessageTranscribeState(QObject* parent) : QObject(parent) {}

MessageTranscribeState::MessageTranscribeState(PageServices* services, QObject* parent) : QObject(parent) {
    bind(services);
}

MessageTranscribeState::~MessageTranscribeState() = default;

void MessageTranscribeState::classBegin() { bind(PageServices::of(this)); }

void MessageTranscribeState::bind(PageServices* services) {
    if (transcripts_) disconnect(transcripts_, nullptr, this, nullptr);
    media_ = services ? services->media : nullptr;
    TranscriptStore* transcripts = media_ ? media_->transcripts() : nullptr;
    transcripts_ = transcripts ? transcripts : &TranscriptStore::instance();
    // A transcript arriving in the store, from the bubble's run for example, can withdraw the menu
    // item.
    connect(transcripts_, &TranscriptStore::transcriptsChanged, this, &MessageTranscribeState::offeredChanged);
}

TranscriptStore& MessageTranscribeState::transcripts() const {
    if (!transcripts_) const_cast<MessageTranscribeState*>(this)->bind(nullptr);
    return *transcripts_;
}

void MessageTranscribeState::setMessage(const QVariantMap& message) {
    message_ = message;
    const QVariant type = message.contains(QLatin1String("contentType"))
                              ? message.value(QStringLiteral("contentType"))
                              : message.value(QStringLiteral("content_type"));
    // Unlike the bubble, this reads each message set. Only content type 2 is parsed for a voice;
    // with type 1, url_ is empty and offered() is false.
    url_ = toIntOr(type) == 2 ? parseVoiceContent(message).url : std::nullopt;
    Q_EMIT messageChanged();
    Q_EMIT offeredChanged();
}

bool MessageTranscribeState::offered() const {
    return url_.has_value() && !transcribeMenuFlag(message_, "isRecalled", "is_recalled") &&
           !transcripts().transcripts().contains(messageKeyOf(message_));
}

QString MessageTranscribeState::label() const { return busy_ ? QStringLiteral("识别中...") : QStringLiteral("转文字"); }

void MessageTranscribeState::transcribe() { spawn(runTranscribe(), QStringLiteral("menu transcribe")); }

void MessageTranscribeState::menuClosed() {
    // The reset voids the tokens handed out so far, so a waiting run stops at its alive check.
    // That run will no longer lower busy_, which is why it is done here.
    guard_.reset();
    if (busy_) {
        busy_ = false;
        Q_EMIT busyChanged();
    }
}

QCoro::Task<void> MessageTranscribeState::runTranscribe() {
    if (busy_ || !url_) {
        co_return;
    }
    busy_ = true;
    Q_EMIT busyChanged();
    const QString url = *url_;
    const QString key = messageKeyOf(message_);
    AsrService asr = asrOf(media_);
    auto alive = guard_.token();
    auto request = voiceTranscriptOrNone(asr, url, key);
    const std::optional<QString> text = co_await std::move(request);
    if (!alive) {
        co_return;
    }
    // Lowered before the close request, so a menuClosed() called in answer finds nothing left to
    // clear.
    busy_ = false;
    Q_EMIT busyChanged();
    Q_EMIT closeRequested(text ? QString() : QString::fromLatin1(kFailedAction));
}

}  // namespace qv::ui
