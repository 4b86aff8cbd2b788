/*
 * Keeps the token in memory in step with the stored one and judges whether a request, its answer
 * or its retry still belongs to the current account. setToken is the one place where token_,
 * generation_ and session_ change, so the three move together. Reading the stored token suspends,
 * and the token may change meanwhile, so generation_ is remembered before a read and compared
 * after it. A 401 goes through handleUnauthorizedResponse, which clears the token, leaves a Reseed
 * behind and starts the session expiry.
 */
#include "core/net/api_client.h"

#include <QCryptographicHash>

#include "core/base/spawn.h"
#include "core/net/api_result_map.h"
#include "core/net/auth_interceptor.h"
#include "core/net/response_cache.h"
#include "core/net/retry_interceptor.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"
#include "core/sdk/secure_storage.h"

namespace qv {
QCoro::Task<std::optional<QString>> SecureStorageToken::read() { co_return SecureStorage::instance().readToken(); }

QString ProcessClientIdentity::clientVersion() { return readClientVersion(); }

QString ProcessClientIdentity::deviceId() { return DeviceIdentity::resolveDeviceId(); }

QString accountFingerprint(const std::optional<QString>& token) {
    // An empty token counts as no token, so both give the same fingerprint, which
    // handleUnauthorizedResponse compares against.
    if (!token || token->isEmpty()) {
        return QStringLiteral("anonymous");
    }
    return QString::fromLatin1(QCryptographicHash::hash(token->toUtf8(), QCryptographicHash::Sha256).toHex());
}

ApiClient& ApiClient::instance() {
    static ApiClient* client = new ApiClient();  // lives for the process
    return *client;
}

ApiClient::ApiClient() : ApiClient(Options{}) {}

ApiClient::ApiClient(Options options)
    : cache_(std::make_unique<ResponseCache>()),
      storedToken_(std::move(options.storedToken)),
      identity_(std::move(options.identity)) {
    HttpClientOptions http = options.http;
    if (http.baseUrl.isEmpty()) {
        http.baseUrl = currentApiBaseUrl();
    }
    http_ = std::make_unique<HttpClient>(http);
    installInterceptors();
}

ApiClient::~ApiClient() = default;

void ApiClient::installInterceptors() {
    if (interceptorsInstalled_) {
        return;
    }
    interceptorsInstalled_ = true;
    http_->addInterceptor(std::make_shared<AuthInterceptor>(*this));
    // The lambda reads cacheOptions_ at each call, so the interceptor does not hold a copy made at
    // construction.
    http_->addInterceptor(std::make_shared<ResponseCacheInterceptor>(*cache_, [this] { return cacheOptions_; }));
    http_->addInterceptor(std::make_shared<RetryInterceptor>(*this, *http_));
}

HttpClient& ApiClient::httpClient() {
    ChatSdk::instance();
    return *http_;
}

void ApiClient::setBaseUrl(const QString& url) {
    // First, so that it holds even when the client refuses the URL.
    setCurrentApiBaseUrl(url);
    http_->setBaseUrl(url);
}

void ApiClient::applyBaseUrl(const QString& url) {
    ChatSdk::instance();
    setBaseUrl(url);
}

// Example from a fresh client: setToken(A) gives generation 1, session 1. A 401 clears it
// (generation 2, session 2) and leaves a Reseed {A, 1}. setToken(A) then gives generation 3 but
// session 1 again, while setToken(B) would give generation 3, session 3.
void ApiClient::setToken(const std::optional<QString>& token, bool force) {
    // An unforced call with the same token changes nothing and also leaves a waiting Reseed in
    // place.
    if (!force && token == token_) {
        return;
    }
    // Taken out on the first real change, whichever token that brings, so a Reseed can continue a
    // session at most once.
    std::optional<Reseed> reseed = std::exchange(reseed_, std::nullopt);
    token_ = token;
    ++generation_;
    if (reseed && token && reseed->token == token) {
        session_ = reseed->session;
    } else {
        // Counts from sessionCounter_, not session_: after a return from session 2 to session 1
        // the next account gets 3, not a number already used.
        session_ = ++sessionCounter_;
    }
}

void ApiClient::setTokenChecked(const QString& token) {
    ChatSdk::instance();
    setToken(token);
}

QCoro::Task<std::optional<QString>> ApiClient::reloadToken() {
    for (;;) {
        const qint64 g = generation_;
        std::optional<QString> stored = co_await storedToken_->read();
        if (generation_ != g) {
            continue;  // someone changed the token meanwhile: read again
        }
        // Nothing suspends between the check and this call, so the value read cannot overwrite a
        // newer token.
        setToken(stored);
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
        co_return std::optional<QString>(token_);
    }
}

QCoro::Task<AuthSnapshot> ApiClient::readStoredTokenForGeneration(qint64 generation) {
    std::optional<QString> stored = co_await storedToken_->read();
    if (generation_ != generation) {
        throw AccountChangedDuringAuth();
    }
    setToken(stored);
    // Uses generation_ as it is now, because setToken may have just moved it: with generation 0
    // and a stored token A the snapshot is {1, A, 1}.
    co_return AuthSnapshot{generation_, token_, session_};
}

QCoro::Task<void> ApiClient::runAuthLoad(std::shared_ptr<SharedFlight<AuthSnapshot>> flight, qint64 generation) {
    try {
        AuthSnapshot snapshot = co_await readStoredTokenForGeneration(generation);
        // A load for a newer generation may have taken the slot by now, and that one must stay.
        // The slot is emptied before the flight settles, so later callers start a fresh read
        // instead of joining a finished one.
        if (pendingAuthLoad_ == flight) {
            pendingAuthLoad_.reset();
            pendingAuthLoadGeneration_.reset();
        }
        flight->resolve(snapshot);
    } catch (...) {
        // A failed read leaves the slot too; otherwise later callers of this generation would keep
        // getting the old failure.
        if (pendingAuthLoad_ == flight) {
            pendingAuthLoad_.reset();
            pendingAuthLoadGeneration_.reset();
        }
        flight->fail(std::current_exception());
    }
}

QCoro::Task<AuthSnapshot> ApiClient::loadAuthSnapshot() {
    const qint64 g = generation_;
    std::shared_ptr<SharedFlight<AuthSnapshot>> flight;
    if (pendingAuthLoad_ && pendingAuthLoadGeneration_ == g) {
        flight = pendingAuthLoad_;
    } else {
        flight = std::make_shared<SharedFlight<AuthSnapshot>>();
        // Registered before the load starts: a QCoro task runs at once and may finish without
        // suspending, and its cleanup looks for this flight in the slot.
        pendingAuthLoad_ = flight;
        pendingAuthLoadGeneration_ = g;
        // Not awaited here: runAuthLoad catches its own failures and hands the outcome to the
        // waiters through the flight.
        runAuthLoad(flight, g);
    }
    co_return co_await flight->wait();
}

void ApiClient::ensureClientInfo() {
    // Each value is looked up once and then reused for the client's lifetime.
    if (!appVersion_) {
        appVersion_ = identity_->clientVersion();
    }
    if (!deviceId_) {
        deviceId_ = identity_->deviceId();
    }
}

QCoro::Task<bool> ApiClient::isResponseForCurrentAccount(HttpRequestPtr request) {
    const QVariantMap& extra = request->extra;
    // A request without stamps cannot be tied to an account, so its answer counts as foreign.
    if (!extra.contains(request_keys::accountGeneration) || !extra.contains(request_keys::accountFingerprint)) {
        co_return false;
    }
    const qint64 session = extra.value(request_keys::accountSession).toLongLong();
    const QString fingerprint = extra.value(request_keys::accountFingerprint).toString();
    // A generation that moved within the same account session (the 401 path
    // putting the same token back) is not a change of account: read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (session != session_) {
            co_return false;
        }
        try {
            const AuthSnapshot snapshot = co_await loadAuthSnapshot();
            // The read itself may have brought in another token and so a new session, which is why
            // the snapshot is compared and not the values from before the wait.
            co_return snapshot.session == session&& accountFingerprint(snapshot.token) == fingerprint;
        } catch (const AccountChangedDuringAuth&) {
            continue;
        } catch (...) {
            co_return false;
        }
    }
    // Three reads were overtaken by token changes; the answer is then treated as not current.
    co_return false;
}

QCoro::Task<bool> ApiClient::isRetryForCurrentAccount(HttpRequestPtr request) {
    const QVariantMap& extra = request->extra;
    if (!extra.contains(request_keys::accountGeneration) || !extra.contains(request_keys::accountFingerprint)) {
        co_return false;
    }
    const qint64 session = extra.value(request_keys::accountSession).toLongLong();
    const QString fingerprint = extra.value(request_keys::accountFingerprint).toString();
    if (request->skipAuth()) {
        // Such a request carries the fixed text as its fingerprint, so the session is all that can
        // differ, and no storage read is needed.
        co_return session == session_&& fingerprint == u"skip-auth";
    }
    std::optional<QString> token;
    try {
        token = co_await reloadToken();
    } catch (...) {
        co_return false;
    }
    // session_ is read after the reload on purpose: if storage now holds another account's token,
    // the reload has started a new session and the retry is refused.
    co_return session == session_&& fingerprint == accountFingerprint(token);
}

QCoro::Task<void> ApiClient::handleUnauthorizedResponse(HttpRequestPtr request) {
    // A request that carried no token was never a check of a session: its
    // 401 cannot end one.
    if (request->skipAuth() ||
        request->extra.value(request_keys::accountFingerprint).toString() == accountFingerprint(std::nullopt)) {
        co_return;
    }
    const bool current = co_await isResponseForCurrentAccount(request);
    if (!current) {
        co_return;  // a 401 for an earlier account never signs the current one out
    }
    // Checked again after that wait; the exact generation, so that a burst
    // of 401s of one account is handled once.
    if (request->extra.value(request_keys::accountGeneration).toLongLong() != generation_ ||
        request->extra.value(request_keys::accountFingerprint).toString() != accountFingerprint(token_)) {
        co_return;
    }
    // The order matters. clearToken empties token_, so the pair is saved first; it also discards a
    // waiting Reseed, so reseed_ is set after it. Both must be done before the expiry starts,
    // since that may put the same token back.
    const Reseed cleared{token_, session_};
    clearToken();
    reseed_ = cleared;
    spawn(sessionExpiry_->expired(QStringLiteral("登录已过期，请重新登录")), QStringLiteral("401 handler"));
}

// The operation is taken by value so that the callable and its captures live in the coroutine
// while it is suspended.
QCoro::Task<QVariantMap> ApiClient::requestAsResultMap(std::function<QCoro::Task<HttpOutcome>()> operation) {
    try {
        const HttpOutcome outcome = co_await operation();
        if (!outcome.ok()) {
            co_return apiErrorResult(outcome.error());
        }
        const QVariant& data = outcome.response().data;
        if (data.typeId() != QMetaType::QVariantMap) {
            co_return malformedAnswerResult(
                QStringLiteral("the answer body is %1, not a JSON object").arg(describeBodyType(data)));
        }
        // The body is passed on unchanged, so its own "success" value, if present, is what the
        // caller sees.
        co_return data.toMap();
    } catch (...) {
        co_return unknownErrorResult(describeException(std::current_exception()));
    }
}

QCoro::Task<bool> ApiClient::postForSuccess(QString path, QVariant data) {
    HttpBody body;
    // Without data the post goes out with a default-constructed body rather than a JSON null.
    if (data.isValid() && !data.isNull()) {
        body = HttpBody::json(data);
    }
    const HttpOutcome outcome = co_await httpClient().post(std::move(path), std::move(body));
    if (!outcome.ok()) {
        co_return false;
    }
    const QVariant& answer = outcome.response().data;
    if (answer.typeId() == QMetaType::QVariantMap) {
        const QVariant success = answer.toMap().value(QStringLiteral("success"));
        // An object must say so with a real boolean: {"success": 1} and {} both give false. A body
        // that is not an object, such as an empty one, counts as success below.
        co_return success.typeId() == QMetaType::Bool&& success.toBool();
    }
    co_return true;
}

}  // namespace qv
