/*
 * Sends the wallet's REST requests and turns their reply maps into typed values, in three layers.
 * WalletApi makes the calls and returns raw maps, WalletService checks and parses them, and
 * WalletFacade shapes the outcome for the screens. A failed read changes form twice on the way up:
 * the failure map becomes an exception in WalletService, and WalletFacade catches it and builds a
 * map again. Password calls pass through postSecret, which checks the base address first, and
 * their failures travel as results instead of exceptions.
 */
#include "features/wallet/wallet_api.h"

#include <stdexcept>

#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/net/transport_security.h"

namespace qv {
namespace {

// The "data" key is present but holds an invalid QVariant, so a reader's type check for a map
// fails on it.
QVariantMap failureMap(const QString& text) {
    return {{QStringLiteral("success"), false},
            {QStringLiteral("message"), QStringLiteral("Exception: ") + text},
            {QStringLiteral("data"), QVariant()}};
}

// Only a missing or null message yields the fallback; an empty string from the server is passed on
// as it is.
QString messageOr(const QVariantMap& answer, const QString& fallback) {
    const QVariant m = answer.value(QStringLiteral("message"));
    return m.isNull() || !m.isValid() ? fallback : m.toString();
}

}  // namespace

// A null argument is replaced by the shared client here, once, so api_ can be used below without a
// check.
WalletApi::WalletApi(ApiClient* api) : api_(api ? api : &ApiClient::instance()) {}

QCoro::Task<ApiResultMap> WalletApi::getBalance() const {
    // The lambda captures this local pointer rather than this, so the request does not depend on
    // the WalletApi object staying alive.
    ApiClient* api = api_;
    auto reply =
        api->requestAsResultMap([api] { return api->httpClient().get(QStringLiteral("/api/wallet/balance")); });
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> WalletApi::getTransactions(int page, int limit, QString type) const {
    ApiClient* api = api_;
    const QVariantMap query{
        {QStringLiteral("page"), page}, {QStringLiteral("limit"), limit}, {QStringLiteral("type"), type}};
    auto reply = api->requestAsResultMap(
        [api, query] { return api->httpClient().get(QStringLiteral("/api/wallet/transactions"), query); });
    co_return co_await std::move(reply);
}

// Reads the base address at each call, so a changed address counts from the next password request
// on.
bool WalletApi::canSendSecrets() const { return isAllowedTransportUrl(api_->httpClient().baseUrl()); }

QString WalletApi::insecureTransportMessage() { return QStringLiteral("当前连接未加密，无法发送支付密码"); }

QCoro::Task<ApiResultMap> WalletApi::postSecret(QString path, QVariantMap body) const {
    // Checked before the request is built; the refusal has the same success and message keys as a
    // server's failure, so callers need no separate case.
    if (!canSendSecrets()) {
        co_return ApiResultMap{{QStringLiteral("success"), false},
                               {QStringLiteral("message"), insecureTransportMessage()}};
    }
    ApiClient* api = api_;
    auto reply =
        api->requestAsResultMap([api, path, body] { return api->httpClient().post(path, HttpBody::json(body)); });
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> WalletApi::verifyPaymentPassword(QString password) const {
    auto reply =
        postSecret(QStringLiteral("/api/wallet/verify-payment-password"), {{QStringLiteral("password"), password}});
    co_return co_await std::move(reply);
}

QCoro::Task<ApiResultMap> WalletApi::setPaymentPassword(QString password, std::optional<QString> oldPassword) const {
    QVariantMap body{{QStringLiteral("password"), password}};
    // Without an old password the key is left out altogether rather than sent as null or empty.
    if (oldPassword) body.insert(QStringLiteral("oldPassword"), *oldPassword);
    auto reply = postSecret(QStringLiteral("/api/wallet/set-payment-password"), body);
    co_return co_await std::move(reply);
}

WalletService WalletService::create(ApiClient* api) { return WalletService(WalletApi(api)); }

QCoro::Task<WalletBalance> WalletService::getBalance() const {
    auto reply = api_.getBalance();
    const ApiResultMap answer = co_await std::move(reply);
    // A reply {success: false, message: "x"} is thrown here as "x" and leaves
    // WalletFacade::getBalance as "Exception: x".
    if (!isTrueValue(answer.value(QStringLiteral("success")))) {
        throw std::runtime_error(messageOr(answer, QStringLiteral("余额获取失败")).toStdString());
    }
    co_return WalletBalance::fromResult(answer);
}

QCoro::Task<WalletTransactionPage> WalletService::getTransactions(int page, QString type) const {
    // The limit is the constant that BillsPageState compares a received page with to decide
    // whether more follow, so the two must stay the same.
    auto reply = api_.getTransactions(page, WalletTransactionPage::kPageSize, type);
    const ApiResultMap answer = co_await std::move(reply);
    if (!isTrueValue(answer.value(QStringLiteral("success")))) {
        throw std::runtime_error(messageOr(answer, QStringLiteral("账单获取失败")).toStdString());
    }
    // The page number is taken from the request, not from the reply.
    co_return WalletTransactionPage::fromResult(answer, page);
}

QCoro::Task<WalletServiceResult> WalletService::setPaymentPassword(QString password,
                                                                   std::optional<QString> oldPassword) const {
    auto reply = api_.setPaymentPassword(password, oldPassword);
    const ApiResultMap answer = co_await std::move(reply);
    co_return WalletServiceResult::fromMap(answer);
}

QCoro::Task<WalletServiceResult> WalletService::verifyPaymentPassword(QString password) const {
    auto reply = api_.verifyPaymentPassword(password);
    const ApiResultMap answer = co_await std::move(reply);
    co_return WalletServiceResult::fromMap(answer);
}

QCoro::Task<QVariantMap> WalletFacade::getBalance() const {
    const WalletService service = WalletService::create(api_);
    // An exception thrown inside the service's coroutine is rethrown at co_await, so the await has
    // to stay within this try. The service is a local of this coroutine and therefore lives until
    // the awaited task has ended.
    try {
        auto read = service.getBalance();
        const WalletBalance b = co_await std::move(read);
        co_return QVariantMap{{QStringLiteral("success"), true},
                              {QStringLiteral("message"), QString()},
                              {QStringLiteral("data"), b.toMap()}};
    } catch (const std::exception& e) {
        co_return failureMap(QString::fromStdString(e.what()));
    }
}

QCoro::Task<QVariantMap> WalletFacade::getTransactions(int page, QString type) const {
    const WalletService service = WalletService::create(api_);
    try {
        auto read = service.getTransactions(page, type);
        const WalletTransactionPage p = co_await std::move(read);
        co_return QVariantMap{{QStringLiteral("success"), true},
                              {QStringLiteral("message"), QString()},
                              {QStringLiteral("data"), p.toMap()}};
    } catch (const std::exception& e) {
        co_return failureMap(QString::fromStdString(e.what()));
    }
}

// There is no try here because a refused or failed password call arrives as a result with its
// message, not as an exception.
QCoro::Task<WalletActionResult> WalletFacade::setPaymentPassword(QString password,
                                                                 std::optional<QString> oldPassword) const {
    const WalletService service = WalletService::create(api_);
    auto call = service.setPaymentPassword(password, oldPassword);
    const WalletServiceResult r = co_await std::move(call);
    co_return WalletActionResult::fromMap(r.toMap());
}

QCoro::Task<WalletActionResult> WalletFacade::verifyPaymentPassword(QString password) const {
    const WalletService service = WalletService::create(api_);
    auto call = service.verifyPaymentPassword(password);
    const WalletServiceResult r = co_await std::move(call);
    co_return WalletActionResult::fromMap(r.toMap());
}

}  // namespace qv
