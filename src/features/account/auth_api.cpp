/*
 * Turns each account operation into one HTTP request and its outcome into a result map with
 * success and message for failures. Each AuthApi method builds a body, starts the request on the
 * ApiClient's HTTP client and hands the task to answer(), which settles map bodies, HTTP failures,
 * malformed bodies and exceptions in one place. loginForResult and updateMyProfile wrap that path
 * with an SDK check and a dropped field. The invite code switches live apart in RegisterConfig,
 * which fetchRegisterConfig fills from the server and which signals its listeners on a real
 * change.
 */
#include "features/account/auth_api.h"

#include "core/base/debug_console.h"
#include "core/base/disk_room.h"
#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/net/api_result_map.h"
#include "core/net/error_text.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/device_identity.h"

namespace qv {
namespace {

// An unset optional becomes an invalid QVariant, so its key stays in the map built here. An empty
// string counts as set and goes in as text.
QVariant orNull(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }
QVariant orNull(const std::optional<int>& value) { return value ? QVariant(*value) : QVariant(); }

QVariantMap unknownError(const QString& description) {
    return {{QStringLiteral("success"), false}, {QStringLiteral("message"), error_text::unknownError(description)}};
}

// A failure before any answer. A disk without room (the instance slot or
// the device id could not be written while the request was made) is
// something the user can mend, and is told as such.
QVariantMap failureBeforeAnswer(const std::exception_ptr& error) {
    // Rethrowing is the way to sort a stored exception by type. The DiskFullError handler must
    // stand before the catch-all, or a full disk would be told as an unknown error.
    try {
        std::rethrow_exception(error);
    } catch (const DiskFullError& e) {
        debugConsolePrint(QStringLiteral("[Auth] request not made: ") + QString::fromUtf8(e.what()));
        return {{QStringLiteral("success"), false}, {QStringLiteral("message"), error_text::diskFull}};
    } catch (...) {
        return unknownError(describeException(error));
    }
}

// The answer handling of every operation: a map body unchanged, an HTTP
// failure as its failure map, a body of another shape as a malformed
// answer, anything else as "未知错误: ".
QCoro::Task<QVariantMap> answer(QCoro::Task<HttpOutcome> request) {
    // The await sits inside the try, so an exception from the request task ends as a map. The task
    // is taken by value and so lives in this coroutine's frame while it is suspended.
    try {
        const HttpOutcome outcome = co_await std::move(request);
        if (!outcome.ok()) {
            co_return apiErrorResult(outcome.error());
        }
        const QVariant& data = outcome.response().data;
        // The type is tested before toMap(), because toMap() on a list or a text gives an empty
        // map, and callers could not tell that from a real empty object.
        if (data.typeId() != QMetaType::QVariantMap) {
            co_return malformedAnswerResult(
                QStringLiteral("the answer body is %1, not a JSON object").arg(describeBodyType(data)));
        }
        co_return data.toMap();
    } catch (...) {
        co_return failureBeforeAnswer(std::current_exception());
    }
}

// Goes with login, registration and the register switches, which are asked for before anyone is
// signed in. The other operations leave it out.
QVariantMap skipAuth() { return {{request_keys::skipAuth, true}}; }

}  // namespace

QString stripControlCharacters(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Works on UTF-16 units. Both halves of a surrogate pair lie far above 127, so characters
        // outside the basic plane survive. Spaces (32) stay, also at the ends: "a", tab, "b",
        // space becomes "ab" and the space.
        if (c.unicode() >= 32 && c.unicode() != 127) {
            out.append(c);
        }
    }
    return out;
}

bool parseFlagText(const QString& text) {
    // " FALSE " becomes "false" and answers false. An empty text or "no" matches neither word and
    // answers true.
    const QString t = text.trimmed().toLower();
    return t != QLatin1String("false") && t != QLatin1String("0");
}

// A null api selects the process's client. The pointer is kept but not owned.
AuthApi AuthApi::create(ApiClient* api) { return AuthApi(api ? api : &ApiClient::instance()); }

QVariantMap AuthApi::loginBody(const QString& username, const QString& password) {
    // Only the password is stripped; the username goes out as given. Resolving the device id can
    // fail when the disk is full, so a caller has to expect an exception from here.
    return {{QStringLiteral("username"), username},
            {QStringLiteral("password"), stripControlCharacters(password)},
            {QStringLiteral("deviceName"), deviceNameOrUnknown(PlatformInfo::deviceName())},
            {QStringLiteral("platform"), PlatformInfo::osType()},
            {QStringLiteral("deviceId"), normalizeDeviceId(DeviceIdentity::resolveDeviceId())},
            {QStringLiteral("clientVersion"), textOrUnknown(readClientVersion())}};
}

QCoro::Task<QVariantMap> AuthApi::login(QString username, QString password) const {
    QVariantMap body;
    // The body has its own try because it is built before there is a request for answer() to
    // watch.
    try {
        body = loginBody(username, password);
    } catch (...) {
        co_return failureBeforeAnswer(std::current_exception());
    }
    auto request = api_->httpClient().post(QStringLiteral("/api/auth/login"), HttpBody::json(body), skipAuth());
    auto reply = answer(std::move(request));
    co_return co_await std::move(reply);
}

QCoro::Task<QVariantMap> AuthApi::registerUser(Registration r) const {
    const QVariantMap body{{QStringLiteral("username"), r.username},
                           {QStringLiteral("password"), stripControlCharacters(r.password)},
                           {QStringLiteral("inviteCode"), orNull(r.inviteCode)},
                           {QStringLiteral("displayName"), orNull(r.displayName)},
                           {QStringLiteral("avatarUrl"), orNull(r.avatarUrl)},
                           {QStringLiteral("gender"), orNull(r.gender)},
                           {QStringLiteral("bio"), orNull(r.bio)}};
    auto request = api_->httpClient().post(QStringLiteral("/api/auth/register"), HttpBody::json(body), skipAuth());
    auto reply = answer(std::move(request));
    co_return co_await std::move(reply);
}

QCoro::Task<QVariantMap> AuthApi::deleteAccount(QString password) const {
    const QVariantMap body{{QStringLiteral("password"), stripControlCharacters(password)}};
    auto request = api_->httpClient().del(QStringLiteral("/api/auth/delete-account"), HttpBody::json(body));
    auto reply = answer(std::move(request));
    co_return co_await std::move(reply);
}

// The old password comes first here, while AccountServer::changePassword takes the new one first.
// Both are QString, so swapped arguments would still compile.
QCoro::Task<QVariantMap> AuthApi::changePassword(QString oldPassword, QString newPassword) const {
    const QVariantMap body{{QStringLiteral("oldPassword"), stripControlCharacters(oldPassword)},
                           {QStringLiteral("newPassword"), stripControlCharacters(newPassword)}};
    auto request = api_->httpClient().post(QStringLiteral("/api/auth/change-password"), HttpBody::json(body));
    auto reply = answer(std::move(request));
    co_return co_await std::move(reply);
}

QCoro::Task<QVariantMap> AuthApi::updateProfile(ProfileUpdate u) const {
    const QVariantMap body{{QStringLiteral("displayName"), orNull(u.displayName)},
                           {QStringLiteral("gender"), orNull(u.gender)},
                           {QStringLiteral("bio"), orNull(u.bio)},
                           {QStringLiteral("avatarUrl"), orNull(u.avatarUrl)},
                           {QStringLiteral("momentsBgUrl"), orNull(u.momentsBgUrl)},
                           {QStringLiteral("momentsVisibility"), orNull(u.momentsVisibility)}};
    auto request = api_->httpClient().post(QStringLiteral("/api/user/update"), HttpBody::json(body));
    auto reply = answer(std::move(request));
    co_return co_await std::move(reply);
}

QCoro::Task<QVariantMap> loginForResult(QString username, QString password) {
    try {
        // Called only for its guard, which throws while the SDK is not set up; the catch below
        // turns that into a map before any request is made.
        ChatSdk::instance();
        auto api = AuthApi::create();
        auto reply = api.login(username, password);
        co_return co_await std::move(reply);
    } catch (...) {
        co_return failureBeforeAnswer(std::current_exception());
    }
}

QCoro::Task<QVariantMap> updateMyProfile(AuthApi::ProfileUpdate update) {
    // Clears the field in this coroutine's own copy, so the caller's update is untouched.
    update.momentsVisibility.reset();
    auto api = AuthApi::create();
    auto reply = api.updateProfile(update);
    co_return co_await std::move(reply);
}

RegisterConfig& RegisterConfig::instance() {
    static RegisterConfig config;
    return config;
}

void RegisterConfig::setInviteCodeVisible(bool value) {
    // Both switches share the one changed() signal, so it is sent only when a value really
    // differs; a fetch that brings the same values wakes no binding.
    if (value != inviteCodeVisible_) {
        inviteCodeVisible_ = value;
        Q_EMIT changed();
    }
}

void RegisterConfig::setInviteCodeRequired(bool value) {
    if (value != inviteCodeRequired_) {
        inviteCodeRequired_ = value;
        Q_EMIT changed();
    }
}

void RegisterConfig::resetForTests() {
    // Goes through the setters, so listeners hear the return to the initial values.
    setInviteCodeVisible(true);
    setInviteCodeRequired(false);
}

QCoro::Task<void> fetchRegisterConfig(RegisterConfig* config, ApiClient* api) {
    // The reference is used again after the await, so a config passed in must outlive the fetch.
    RegisterConfig& target = config ? *config : RegisterConfig::instance();
    try {
        ApiClient& client = api ? *api : ApiClient::instance();
        auto request = std::make_shared<HttpRequest>();
        request->method = "GET";
        request->path = QStringLiteral("/api/client/config/register");
        request->extra = skipAuth();
        CacheSettings noCache;
        noCache.policy = CacheSettings::Policy::noCache;
        request->cache = noCache;
        auto sending = client.httpClient().send(request);
        const HttpOutcome outcome = co_await std::move(sending);
        if (!outcome.ok()) {
            co_return;
        }
        // A body that is not a map turns into an empty map here, and the lookup then gives an
        // invalid value, which the type check below rejects.
        const QVariant dataValue = outcome.response().data.toMap().value(QStringLiteral("data"));
        if (dataValue.typeId() != QMetaType::QVariantMap) {
            co_return;
        }
        const QVariantMap data = dataValue.toMap();
        // Each value is stored as soon as it is read; a bad one ends the read.
        const QVariant visible = data.value(QStringLiteral("inviteCodeVisible"));
        // Absent and null are allowed; any other type than bool stops the fetch. With
        // inviteCodeVisible false and inviteCodeRequired "yes", the first is stored and the second
        // keeps its earlier value.
        if (visible.isValid() && !visible.isNull() && visible.typeId() != QMetaType::Bool) {
            co_return;
        }
        // An absent or null switch goes back to its default, true here and false for the required
        // one, not to the value held before.
        target.setInviteCodeVisible(visible.isValid() && !visible.isNull() ? visible.toBool() : true);
        const QVariant required = data.value(QStringLiteral("inviteCodeRequired"));
        if (required.isValid() && !required.isNull() && required.typeId() != QMetaType::Bool) {
            co_return;
        }
        target.setInviteCodeRequired(required.isValid() && !required.isNull() ? required.toBool() : false);
    } catch (...) {
    }
}

}  // namespace qv
