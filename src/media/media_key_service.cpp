/*
 * Keeps media keys by id and finds the ones it lacks. Keys come from storage at boot, from pushes,
 * which replace the held set, and from a server request, which merges into it; an accepted set
 * from either of the last two is stored and wakes the callers waiting in currentKey. keyFor and
 * currentKey look in memory first and then go through fetchCurrent, where simultaneous callers
 * share one request. Coroutines can outlast the service, so those that use members after a wait
 * copy alive_ beforehand and test the copy first.
 */
#include "media/media_key_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <coroutine>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/net/http_client.h"
#include "core/sdk/chat_sdk.h"
#include "im/ws/media_key_pushes.h"
#include "media/media_key_storage.h"

namespace qv {
namespace {

const QString kDefaultAlg = QStringLiteral("AES-256-GCM");

bool mediaKeyIsText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// Throws on anything but strict Base64. toLatin1 alone would replace or narrow foreign characters;
// its bytes equal the UTF-8 ones only for plain ASCII, since "é" is one byte in Latin-1 and two in
// UTF-8.
QByteArray mediaKeyDecodeB64(const QString& text) {
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.toLatin1() != text.toUtf8()) {
        throw std::runtime_error("invalid Base64 key material");
    }
    return *decoded;
}

// Suspends currentKey until its ReadyWait is settled. The pointer is not owning: the shared
// pointer in the waiting coroutine's frame keeps the wait alive.
struct MediaKeyReadyAwaiter {
    MediaKeyService::ReadyWait* wait;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> h) noexcept;
    void await_resume() const noexcept {}
};

}  // namespace

// A wait for the next accepted key set, ended by the set or by its bound.
struct MediaKeyService::ReadyWait {
    // done says that the wait is over, ready that a key set ended it rather than the time limit.
    bool done = false;
    bool ready = false;
    std::coroutine_handle<> waiter;
    Timer timer;
    // Called by completeReady or by the timer, whichever comes first; the later call does nothing.
    void settle(bool isReady) {
        if (done) {
            return;
        }
        done = true;
        ready = isReady;
        timer.cancel();
        // The handle is cleared before resuming because the coroutine runs on inside this call and
        // may finish there. Both callers hold a shared pointer meanwhile, so this object outlives
        // the resume.
        if (auto h = std::exchange(waiter, nullptr)) {
            h.resume();
        }
    }
};

bool MediaKeyReadyAwaiter::await_ready() const noexcept { return wait->done; }
void MediaKeyReadyAwaiter::await_suspend(std::coroutine_handle<> h) noexcept { wait->waiter = h; }

MediaKeyService::MediaKeyService(HttpClient* http, std::shared_ptr<MediaKeyStorage> storage, QObject* parent)
    : QObject(parent), http_(http), storage_(std::move(storage)) {
    if (!storage_) storage_ = std::make_shared<NoMediaKeyStorage>();
}

// Only swaps the store: held keys stay, and nothing is read until loadFromStorage runs. Null
// becomes a NoMediaKeyStorage, so storage_ is not null and its users need no check.
void MediaKeyService::attach(std::shared_ptr<MediaKeyStorage> storage) {
    storage_ = storage ? std::move(storage) : std::make_shared<NoMediaKeyStorage>();
}

// Coroutines still waiting hold the same flag and see here that the members are gone.
MediaKeyService::~MediaKeyService() { *alive_ = false; }

MediaKeyService& MediaKeyService::instance() {
    static MediaKeyService* service = [] {
        ChatSdk::instance();
        // The null client makes runFetch use the one of ApiClient.
        return new MediaKeyService(nullptr, std::make_shared<NoMediaKeyStorage>());
    }();
    return *service;
}

// keyOrder_ lists each id once: a key that replaces another under the same id keeps its place.
void MediaKeyService::putKey(const MediaKey& key) {
    if (!keys_.contains(key.keyId)) {
        keyOrder_.append(key.keyId);
    }
    keys_.insert(key.keyId, key);
}

void MediaKeyService::clearKeys() {
    keys_.clear();
    keyOrder_.clear();
}

QVariantMap MediaKeyService::exportMap(const std::optional<QString>& alg) const {
    QVariantMap keys;
    for (const QString& id : keyOrder_) {
        keys.insert(id, QString::fromLatin1(keys_.value(id).key.toBase64()));
    }
    // Without a current id a JSON null is written, which loadFromStorage reads back as none
    // because it is not a text.
    return {{QStringLiteral("currentKeyId"), currentKeyId_ ? QVariant(*currentKeyId_) : QVariant::fromValue(nullptr)},
            {QStringLiteral("alg"), alg.value_or(kDefaultAlg)},
            {QStringLiteral("keys"), keys}};
}

// Writes all held keys, including those kept through a merge, as an object from id to Base64 text.
// The server's form differs: there the keys are a list of keyId and keyB64 pairs.
void MediaKeyService::storeSet(const std::optional<QString>& alg) {
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(exportMap(alg))).toJson(QJsonDocument::Compact);
    storage_->writeProtected(QString::fromLatin1(kStorageKey), QString::fromUtf8(text));
}

// Protected storage goes first and the plain copy is only a fallback. Keys are added to those
// already held, one by one, so a malformed entry ends the load but leaves what was read before it.
QCoro::Task<void> MediaKeyService::loadFromStorage() {
    const auto alive = alive_;
    try {
        bool fromPlain = false;
        std::optional<QString> text = storage_->readProtected(QString::fromLatin1(kStorageKey));
        if (!text || text->isEmpty()) {
            auto read = storage_->readPlain(QString::fromLatin1(kStorageKey));
            text = co_await std::move(read);
            if (!*alive) {
                co_return;
            }
            fromPlain = true;
        }
        if (!text || text->isEmpty()) {
            co_return;
        }
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (!doc.isObject()) {
            throw std::runtime_error("stored key set is not a JSON object");
        }
        const QJsonObject set = doc.object();
        const QJsonValue current = set.value(QStringLiteral("currentKeyId"));
        currentKeyId_ = current.isString() ? std::optional<QString>(current.toString()) : std::nullopt;
        if (!set.value(QStringLiteral("keys")).isObject()) {
            co_return;
        }
        const QJsonObject keys = set.value(QStringLiteral("keys")).toObject();
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            if (!it.value().isString()) {
                throw std::runtime_error("stored key is not a text");
            }
            putKey({it.key(), mediaKeyDecodeB64(it.value().toString())});
        }
        // Reached only when the whole set could be decoded. The protected copy is written before
        // the plain one is removed; the other order would leave a moment with no stored copy.
        if (fromPlain) {
            storage_->writeProtected(QString::fromLatin1(kStorageKey), *text);
            auto remove = storage_->removePlain(QString::fromLatin1(kStorageKey));
            co_await std::move(remove);
        }
    } catch (...) {
        debugConsolePrint(QStringLiteral("[MediaKeyService] loadFromStorage error: ") +
                          describeException(std::current_exception()));
    }
}

QCoro::Task<void> MediaKeyService::migrateLegacyKeys() {
    const auto alive = alive_;
    const std::optional<QString> text = storage_->readLegacy(QString::fromLatin1(kLegacyKey));
    if (!text || text->isEmpty()) {
        co_return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject()) {
        throw std::runtime_error("legacy key set is not a JSON object");
    }
    const QJsonObject set = doc.object();
    const QJsonObject keys = set.value(QStringLiteral("keys")).toObject();
    if (keys.isEmpty()) {
        co_return;
    }
    // Rewritten into the server's form so that acceptPush can check and take it like a push:
    // {"k1": "AAEC"} becomes a list with one entry, keyId "k1" and keyB64 "AAEC". An accepted
    // legacy set thus replaces the keys loaded before it.
    QVariantList list;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        list.append(
            QVariantMap{{QStringLiteral("keyId"), it.key()}, {QStringLiteral("keyB64"), it.value().toVariant()}});
    }
    const QJsonValue alg = set.value(QStringLiteral("alg"));
    QVariantMap serverForm{{QStringLiteral("currentKeyId"), set.value(QStringLiteral("currentKeyId")).toVariant()},
                           {QStringLiteral("alg"), alg.isString() ? alg.toString() : kDefaultAlg},
                           {QStringLiteral("keys"), list}};
    auto accept = acceptPush(std::move(serverForm));
    co_await std::move(accept);
    if (!*alive) {
        co_return;
    }
    auto remove = storage_->removePlain(QString::fromLatin1(kLegacyKey));
    co_await std::move(remove);
}

// Changes no member. A set without a text as current id, or without a key list, comes back with no
// currentKeyId, which callers take as nothing to do; a malformed element throws, so a set is never
// half taken.
MediaKeyService::ParsedSet MediaKeyService::parseServerSet(const QVariantMap& keySet) {
    ParsedSet parsed;
    const QVariant current = keySet.value(QStringLiteral("currentKeyId"));
    const QVariant list = keySet.value(QStringLiteral("keys"));
    if (!mediaKeyIsText(current) || list.typeId() != QMetaType::QVariantList) {
        return parsed;  // no current id: nothing to accept
    }
    parsed.currentKeyId = current.toString();
    const QVariant alg = keySet.value(QStringLiteral("alg"));
    if (mediaKeyIsText(alg)) {
        parsed.alg = alg.toString();
    }
    for (const QVariant& element : list.toList()) {
        if (element.typeId() != QMetaType::QVariantMap) {
            throw std::runtime_error("key element is not an object");
        }
        const QVariantMap m = element.toMap();
        const QVariant id = m.value(QStringLiteral("keyId"));
        const QVariant b64 = m.value(QStringLiteral("keyB64"));
        if (!mediaKeyIsText(id) || !mediaKeyIsText(b64)) {
            throw std::runtime_error("key element lacks keyId or keyB64");
        }
        parsed.keys.append({id.toString(), mediaKeyDecodeB64(b64.toString())});
    }
    return parsed;
}

// The state moves on only if someone has begun to wait. A set accepted before that leaves it at
// none, and currentKey then normally finds the key in memory.
void MediaKeyService::completeReady() {
    if (readyState_ == ReadyState::waiting) {
        readyState_ = ReadyState::completed;
    }
    // The list is emptied first because settle resumes coroutines at once, and they may call back
    // into the service. Waits that timed out earlier have expired and are skipped.
    auto waits = std::exchange(readyWaits_, {});
    for (const auto& weak : waits) {
        if (auto w = weak.lock()) {
            w->settle(true);
        }
    }
}

QCoro::Task<void> MediaKeyService::acceptPush(QVariantMap keySet) {
    try {
        // The whole set is read before anything changes, so a malformed set
        // leaves the working keys as they were.
        const ParsedSet parsed = parseServerSet(keySet);
        if (!parsed.currentKeyId) {
            co_return;
        }
        // Ids absent from the push are dropped: holding k1 and k2, a push of k2 and k3 leaves k2
        // and k3, where the merge in runFetch would keep all three.
        clearKeys();
        for (const MediaKey& key : parsed.keys) {
            putKey(key);
        }
        currentKeyId_ = parsed.currentKeyId;
        storeSet(parsed.alg);
        // The new set may contain ids that were missed before, so they may be looked up again. The
        // waiters are woken last, since they read the current id and the keys straight away.
        misses_.clear();
        completeReady();
    } catch (...) {
        debugConsolePrint(QStringLiteral("[MediaKeyService] acceptPush error: ") +
                          describeException(std::current_exception()));
    }
}

// True means that the server reported success, not that a wanted key arrived, so fetchCurrent
// still looks the id up. A failed request gives false; an answer of the wrong shape throws.
QCoro::Task<bool> MediaKeyService::runFetch() {
    const auto alive = alive_;
    ++fetches_;
    HttpClient& http = http_ ? *http_ : ApiClient::instance().http();
    auto get = http.get(QStringLiteral("/api/media/keys/current"));
    const HttpOutcome outcome = co_await std::move(get);
    if (!*alive) {
        co_return false;
    }
    if (!outcome.ok()) {
        debugConsolePrint(QStringLiteral("[MediaKeyService] HTTP fallback failed: ") +
                          httpErrorKindName(outcome.error().kind) + QStringLiteral(": ") + outcome.error().message);
        co_return false;
    }
    const QVariant body = outcome.response().data;
    if (body.typeId() != QMetaType::QVariantMap) {
        throw std::runtime_error("key answer is not an object");
    }
    const QVariantMap map = body.toMap();
    const QVariant success = map.value(QStringLiteral("success"));
    if (success.typeId() != QMetaType::Bool || !success.toBool()) {
        co_return false;
    }
    const QVariant data = map.value(QStringLiteral("data"));
    if (data.typeId() != QMetaType::QVariantMap) {
        throw std::runtime_error("key answer has no data object");
    }
    // The server's current set is merged into the held keys: an id that a
    // running download still needs is not dropped by an unrelated lookup.
    try {
        const ParsedSet parsed = parseServerSet(data.toMap());
        if (parsed.currentKeyId) {
            for (const MediaKey& key : parsed.keys) {
                putKey(key);
            }
            currentKeyId_ = parsed.currentKeyId;
            storeSet(parsed.alg);
            completeReady();
        }
    } catch (...) {
        debugConsolePrint(QStringLiteral("[MediaKeyService] acceptPush error: ") +
                          describeException(std::current_exception()));
    }
    co_return true;
}

// The first caller makes the request and later ones wait on its flight, so all of them get the
// same result or the same exception. Without a keyId the current key is meant.
QCoro::Task<std::optional<MediaKey>> MediaKeyService::fetchCurrent(std::optional<QString> keyId) {
    const auto alive = alive_;
    std::shared_ptr<SharedFlight<bool>> flight = fetchFlight_;
    if (!flight) {
        flight = std::make_shared<SharedFlight<bool>>();
        fetchFlight_ = flight;
        std::exception_ptr failure;
        bool ok = false;
        try {
            auto run = runFetch();
            ok = co_await std::move(run);
        } catch (...) {
            failure = std::current_exception();
        }
        // Released before the flight is settled, so that a caller resumed by it can start a new
        // request instead of joining the finished one.
        if (*alive && fetchFlight_ == flight) {
            fetchFlight_.reset();
        }
        if (failure) {
            flight->fail(failure);
        } else {
            flight->resolve(ok);
        }
    }
    const bool ok = co_await flight->wait();
    if (!*alive || !ok) {
        co_return std::nullopt;
    }
    const QString id = keyId ? *keyId : currentKeyId_.value_or(QString());
    if (!keyId && !currentKeyId_) {
        co_return std::nullopt;
    }
    if (!keys_.contains(id)) {
        // Recorded only after a successful answer: a failed request says nothing about the id, and
        // the next call may ask again at once.
        misses_.insert(id, Clock::instance().monotonicMs());
        co_return std::nullopt;
    }
    co_return keys_.value(id);
}

QCoro::Task<std::optional<MediaKey>> MediaKeyService::keyFor(QString keyId) {
    if (keys_.contains(keyId)) {
        co_return keys_.value(keyId);
    }
    const auto miss = misses_.constFind(keyId);
    // A recent miss is answered without a request; once it is older than the limit, the server is
    // asked again.
    if (miss != misses_.constEnd() && Clock::instance().monotonicMs() - *miss < kMissCacheMs) {
        co_return std::nullopt;
    }
    auto fetch = fetchCurrent(keyId);
    auto key = co_await std::move(fetch);
    co_return key;
}

// Answers from memory if it can, otherwise waits a limited time for a key set and asks the server
// if none comes. Once the state is completed, later calls skip the wait; after a time-out it stays
// at waiting, so the next call waits again.
QCoro::Task<std::optional<MediaKey>> MediaKeyService::currentKey() {
    const auto alive = alive_;
    if (currentKeyId_ && keys_.contains(*currentKeyId_)) {
        co_return keys_.value(*currentKeyId_);
    }
    if (readyState_ == ReadyState::none) {
        readyState_ = ReadyState::waiting;
    }
    bool ready = readyState_ == ReadyState::completed;
    if (!ready) {
        auto wait = std::make_shared<ReadyWait>();
        std::weak_ptr<ReadyWait> weak = wait;
        // The timer belongs to the wait, so a strong pointer in its callback would make the wait
        // keep itself alive.
        wait->timer = Clock::instance().singleShot(kReadyWaitMs, [weak] {
            if (auto w = weak.lock()) {
                w->settle(false);
            }
        });
        readyWaits_.append(wait);
        co_await MediaKeyReadyAwaiter{wait.get()};
        if (!*alive) {
            co_return std::nullopt;
        }
        ready = wait->ready;
    }
    if (!ready || !currentKeyId_) {
        auto fetch = fetchCurrent();
        auto key = co_await std::move(fetch);
        co_return key;
    }
    // A set has arrived but lacks the key its current id names; this gives null without another
    // request.
    if (!keys_.contains(*currentKeyId_)) {
        co_return std::nullopt;
    }
    co_return keys_.value(*currentKeyId_);
}

// Storage is read before the migration because a legacy set, when accepted, replaces what was
// loaded.
QCoro::Task<void> MediaKeyService::bootLoad() {
    auto load = loadFromStorage();
    co_await std::move(load);
    auto migrate = migrateLegacyKeys();
    co_await std::move(migrate);
    // The current key may wait 5 s for a push and then ask the server (which
    // refuses until someone signs in): the boot does not wait for it.
    spawn(currentKey(), QStringLiteral("media key warm-up"));
}

void MediaKeyService::attachPushes(MediaKeyPushes& pushes) {
    // Drops the earlier subscription, so that attaching twice does not handle each push twice.
    QObject::disconnect(pushConnection_);
    pushConnection_ = pushes.subscribe(
        this, [this](QVariantMap data) { spawn(acceptPush(std::move(data)), QStringLiteral("media_keys_push")); });
}

QCoro::Task<void> handleMediaKeysPush(QVariantMap data) {
    auto accept = MediaKeyService::instance().acceptPush(std::move(data));
    co_await std::move(accept);
}

}  // namespace qv
