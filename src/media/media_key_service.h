#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/net/shared_flight.h"

namespace qv {

class HttpClient;
class MediaKeyPushes;
class MediaKeyStorage;

struct MediaKey {
    QString keyId;
    QByteArray key;
    bool operator==(const MediaKey&) const = default;
};

// The AES-256-GCM keys the server issues for enciphered media, by key id.
// Key material never reaches a log line.
class MediaKeyService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kStorageKey = "pendrak_media_keys";
    static constexpr const char* kLegacyKey = "brisel_media_keys";
    static constexpr qint64 kReadyWaitMs = 5'000;
    // An id that the server's current set lacked is not asked for again
    // within this time.
    static constexpr qint64 kMissCacheMs = 30'000;

    // http: the REST client (the ApiClient's when null); storage: where
    // the set is read from and written to.
    MediaKeyService(HttpClient* http, std::shared_ptr<MediaKeyStorage> storage, QObject* parent = nullptr);
    ~MediaKeyService() override;
    // The process's keys, made without storage (NoMediaKeyStorage): the
    // application attaches the device's once, before the keys are loaded.
    static MediaKeyService& instance();
    void attach(std::shared_ptr<MediaKeyStorage> storage);

    QCoro::Task<void> loadFromStorage();
    QCoro::Task<void> migrateLegacyKeys();
    // Replaces the whole key set; a malformed set changes nothing.
    QCoro::Task<void> acceptPush(QVariantMap keySet);
    // Asks the server for its current set and merges it into the held keys;
    // concurrent calls share one request.
    QCoro::Task<std::optional<MediaKey>> fetchCurrent(std::optional<QString> keyId = std::nullopt);
    QCoro::Task<std::optional<MediaKey>> keyFor(QString keyId);
    QCoro::Task<std::optional<MediaKey>> currentKey();
    QVariantMap exportMap(const std::optional<QString>& alg) const;

    // The start-up sequence: stored keys, legacy keys, then the current key
    // started without waiting for it.
    QCoro::Task<void> bootLoad();

    // Takes the key sets pushed over the connection (once: a later call
    // replaces the earlier subscription).
    void attachPushes(MediaKeyPushes& pushes);

    std::optional<QString> currentKeyId() const { return currentKeyId_; }
    QStringList keyIds() const { return keyOrder_; }
    int fetchCount() const { return fetches_; }

    struct ReadyWait;

private:
    struct ParsedSet {
        std::optional<QString> currentKeyId;
        QList<MediaKey> keys;
        std::optional<QString> alg;
    };
    static ParsedSet parseServerSet(const QVariantMap& keySet);
    void putKey(const MediaKey& key);
    void clearKeys();
    void storeSet(const std::optional<QString>& alg);
    QCoro::Task<bool> runFetch();
    void completeReady();

    HttpClient* http_;
    std::shared_ptr<MediaKeyStorage> storage_;
    QHash<QString, MediaKey> keys_;
    QStringList keyOrder_;
    std::optional<QString> currentKeyId_;
    enum class ReadyState { none, waiting, completed };
    ReadyState readyState_ = ReadyState::none;
    QList<std::weak_ptr<ReadyWait>> readyWaits_;
    std::shared_ptr<SharedFlight<bool>> fetchFlight_;
    QHash<QString, qint64> misses_;  // key id -> monotonic time of the miss
    int fetches_ = 0;
    QMetaObject::Connection pushConnection_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The WebSocket handler of "media_keys_push".
QCoro::Task<void> handleMediaKeysPush(QVariantMap data);

}  // namespace qv
