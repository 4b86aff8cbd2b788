#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

namespace qv {
class VideoPlayer;
}

namespace qv::ui {

// The play button, position, seek slider and length of one video player.
// The bar is active only once the player reports a length; while the
// thumb is dragged the player's position reports are set aside, so the
// thumb stays under the finger, and the left label follows the thumb. At
// the end of a drag the player seeks, and the thumb stays where it was let
// go until the seek is done. Another player resets a drag in progress.
class VideoControlBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* player READ playerObject WRITE setPlayerObject NOTIFY playerChanged)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(double sliderTo READ sliderTo NOTIFY changed)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY changed)
    Q_PROPERTY(QString positionText READ positionText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)

public:
    explicit VideoControlBarState(QObject* parent = nullptr);
    ~VideoControlBarState() override;

    QObject* playerObject() const;
    void setPlayerObject(QObject* player);
    void setPlayer(VideoPlayer* player);

    bool active() const { return durationMs_ > 0; }
    bool playing() const { return playing_; }
    bool dragging() const { return dragging_; }
    double sliderTo() const { return active() ? static_cast<double>(durationMs_) : 1.0; }
    double sliderValue() const;
    QString positionText() const;
    QString durationText() const;
    qint64 positionMs() const { return positionMs_; }

    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void dragStarted(double value);
    Q_INVOKABLE void dragMoved(double value);
    Q_INVOKABLE void dragEnded(double value);
    QCoro::Task<void> seekTo(qint64 positionMs);

Q_SIGNALS:
    void playerChanged();
    void changed();

private:
    void detach();

    QPointer<VideoPlayer> player_;
    QMetaObject::Connection positionConn_;
    QMetaObject::Connection durationConn_;
    QMetaObject::Connection playingConn_;
    qint64 positionMs_ = 0;
    qint64 durationMs_ = 0;
    bool playing_ = false;
    bool dragging_ = false;
    std::optional<double> dragValue_;
    // Counts players given, so that a seek ending after a change of player
    // leaves the new one's values alone.
    quint64 generation_ = 0;
    LifeGuard guard_;
};

}  // namespace qv::ui
