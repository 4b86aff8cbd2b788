#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/logging/sdk_logger.h"
#include "core/net/shared_flight.h"

namespace qv {

class CacheFolderBudget;

struct VoicePlaybackState {
    QString url;
    bool isPlaying = false;
    double progress = 0.0;
    bool isLoading = false;
    bool operator==(const VoicePlaybackState&) const = default;
};

// One platform audio player. Positions are reported at least every 200 ms
// while playing; completion each time the end of the source is reached.
class VoicePlayerAdapter : public QObject {
    Q_OBJECT
public:
    virtual QCoro::Task<void> loadUrl(QString url) = 0;
    virtual QCoro::Task<void> loadFile(QString path) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> stop() = 0;
    virtual void seek(qint64 positionMs) = 0;
    virtual std::optional<qint64> durationMs() const = 0;
    virtual bool isPlaying() const = 0;

Q_SIGNALS:
    void positionChanged(qint64 positionMs);
    void completedPlayback();
};

QString voiceCacheDirectory();
bool isLocalVoiceSource(const QString& text);
QString stripFileScheme(const QString& text);
QString voiceFileExtension(const QString& url);

struct VoicePlayerOptions {
    std::function<std::unique_ptr<VoicePlayerAdapter>()> playerFactory;
    std::function<QString()> cacheDirectory;  // empty: voiceCacheDirectory
    // The cache folder is kept under this size, least recently played
    // voices going first: trimmed when the player first looks into it and
    // whenever a download takes it past the limit.
    qint64 cacheMaxBytes = 256LL * 1024 * 1024;
    std::function<QCoro::Task<void>(QString url, QString path)> download;
    // Folders whose files may be played when a voice names a local path
    // (besides files registered with rememberLocalFile): the client's own.
    QStringList ownFolders;
    SdkLogHandle log;
};

// Plays voice messages one at a time, from a local copy when one can be
// had, with a stall watchdog near the end.
class VoicePlayer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kWatchdogMs = 500;
    static constexpr qint64 kBackwardJumpMs = 200;

    explicit VoicePlayer(VoicePlayerOptions options, QObject* parent = nullptr);
    ~VoicePlayer() override;

    const VoicePlaybackState& state() const { return state_; }
    QCoro::Task<void> toggle(QString url);
    QCoro::Task<bool> setSource(VoicePlayerAdapter* adapter, QString url, bool replay = false);
    QCoro::Task<std::optional<QString>> cachedFileFor(QString url);
    QCoro::Task<void> prefetch(QString url);
    void seekToFraction(double fraction);
    void rememberLocalFile(const QString& url, const QString& path);
    VoicePlayerAdapter* ensurePlayer();
    VoicePlayerAdapter* adapter() const { return adapter_.get(); }
    bool watchdogArmed() const { return watchdog_.active(); }

Q_SIGNALS:
    void stateChanged(const VoicePlaybackState& state);
    // A tap on url could not play it (download or loading failed).
    void playbackFailed(const QString& url);

private:
    // The latest tap: a tap's download that ends after a later tap leaves
    // the later one in charge.
    quint64 tap_ = 0;
    void publish(VoicePlaybackState state);
    void attachListeners(VoicePlayerAdapter* adapter);
    void detachListeners();
    void onPosition(qint64 positionMs);
    void markCompleted();
    void onWatchdog();
    QCoro::Task<std::optional<QString>> downloadToCache(QString url, QString path);
    void warn(const QString& category, const QString& message);
    bool isDownloadedVoice(const QString& path) const;
    CacheFolderBudget& cacheBudget(const QString& dir);

    VoicePlayerOptions options_;
    VoicePlaybackState state_;
    QHash<QString, QString> localFiles_;
    QHash<QString, std::shared_ptr<SharedFlight<std::optional<QString>>>> pendingDownloads_;
    std::unique_ptr<VoicePlayerAdapter> adapter_;
    std::unique_ptr<CacheFolderBudget> budget_;
    std::optional<QString> currentUrl_;
    QMetaObject::Connection positionConn_;
    QMetaObject::Connection completionConn_;
    bool completed_ = false;
    qint64 lastPositionMs_ = 0;
    Timer watchdog_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
