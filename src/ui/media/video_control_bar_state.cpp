/*
 * Copies one player's position, length and play state into plain fields and turns slider gestures
 * into a seek. The player's signals write the fields, the getters compute from them, and changed()
 * tells QML to read again. A gesture runs dragStarted, dragMoved, dragEnded; dragging_ stays set
 * after the release, until seekTo has finished, so position reports are held off meanwhile.
 * setPlayer raises generation_, by which a seek still under way learns that its player was
 * replaced.
 */
#include "ui/media/video_control_bar_state.h"

#include <algorithm>
#include <cmath>

#include "core/base/spawn.h"
#include "media/media_playback_rules.h"
#include "media/video_playback.h"

namespace qv::ui {

VideoControlBarState::VideoControlBarState(QObject* parent) : QObject(parent) {}

VideoControlBarState::~VideoControlBarState() { detach(); }

QObject* VideoControlBarState::playerObject() const { return player_.data(); }

// An object of another type casts to null, so it clears the player just as null does.
void VideoControlBarState::setPlayerObject(QObject* player) { setPlayer(qobject_cast<VideoPlayer*>(player)); }

void VideoControlBarState::detach() {
    QObject::disconnect(positionConn_);
    QObject::disconnect(durationConn_);
    QObject::disconnect(playingConn_);
}

void VideoControlBarState::setPlayer(VideoPlayer* player) {
    if (player == player_) {
        return;
    }
    // The old connections go first, or the former player's reports would keep overwriting the new
    // one's values.
    detach();
    ++generation_;
    player_ = player;
    dragging_ = false;
    dragValue_.reset();
    positionMs_ = player ? player->positionMs() : 0;
    durationMs_ = player ? player->durationMs() : 0;
    playing_ = player && player->isPlaying();
    if (player) {
        positionConn_ = connect(player, &VideoPlayer::positionChanged, this, [this](qint64 ms) {
            if (!dragging_) {
                positionMs_ = ms;
                Q_EMIT changed();
            }
        });
        durationConn_ = connect(player, &VideoPlayer::durationChanged, this, [this](qint64 ms) {
            durationMs_ = ms;
            Q_EMIT changed();
        });
        playingConn_ = connect(player, &VideoPlayer::playingChanged, this, [this](bool playing) {
            playing_ = playing;
            Q_EMIT changed();
        });
    }
    Q_EMIT playerChanged();
    Q_EMIT changed();
}

double VideoControlBarState::sliderValue() const {
    const double value = dragging_ && dragValue_ ? *dragValue_ : static_cast<double>(positionMs_);
    // sliderTo() is 1.0 while there is no length, so the upper bound stays above the lower one.
    // With a length of 60000, a dragged value of 61000 shows as 60000.
    return std::clamp(value, 0.0, sliderTo());
}

QString VideoControlBarState::positionText() const {
    const qint64 ms = dragging_ && dragValue_ ? std::llround(*dragValue_) : positionMs_;
    return formatPlaybackTime(ms);
}

QString VideoControlBarState::durationText() const { return formatPlaybackTime(durationMs_); }

void VideoControlBarState::togglePlay() {
    if (!player_ || !active()) {
        return;
    }
    // playing_ is not flipped here; it follows the player's own report.
    spawn(playing_ ? player_->pause() : player_->play(), QStringLiteral("video bar toggle"));
}

void VideoControlBarState::dragStarted(double value) {
    if (!active()) {
        return;
    }
    dragging_ = true;
    dragValue_ = value;
    Q_EMIT changed();
}

void VideoControlBarState::dragMoved(double value) {
    if (!dragging_) {
        return;
    }
    dragValue_ = value;
    Q_EMIT changed();
}

void VideoControlBarState::dragEnded(double value) {
    if (!dragging_) {
        return;
    }
    dragValue_ = value;
    Q_EMIT changed();
    spawn(seekTo(std::llround(std::clamp(value, 0.0, sliderTo()))), QStringLiteral("video bar seek"));
}

QCoro::Task<void> VideoControlBarState::seekTo(qint64 positionMs) {
    const auto alive = guard_.token();
    const quint64 generation = generation_;
    if (!player_) {
        co_return;
    }
    auto seek = player_->seek(positionMs);
    co_await std::move(seek);
    // alive is tested first, because generation_ belongs to an object that may have gone during
    // the wait.
    if (!alive || generation != generation_) {
        co_return;
    }
    positionMs_ = positionMs;
    dragging_ = false;
    dragValue_.reset();
    Q_EMIT changed();
}

}  // namespace qv::ui
