#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/net/api_result_map.h"
#include "features/wallet/wallet_records.h"

namespace qv {

class ApiClient;

// The wallet's REST calls under "/api/wallet/". Each answers the reply body
// as a map, or the failure map of the HTTP client; none throws. A payment
// password goes out only over https (or http to this machine, where the
// local server runs); otherwise nothing is sent.
class WalletApi {
public:
    explicit WalletApi(ApiClient* api = nullptr);

    QCoro::Task<ApiResultMap> getBalance() const;
    QCoro::Task<ApiResultMap> getTransactions(int page = 0, int limit = 20, QString type = QStringLiteral("all")) const;
    QCoro::Task<ApiResultMap> verifyPaymentPassword(QString password) const;
    QCoro::Task<ApiResultMap> setPaymentPassword(QString password,
                                                 std::optional<QString> oldPassword = std::nullopt) const;

    // Whether the current base address may carry a payment password.
    bool canSendSecrets() const;
    static QString insecureTransportMessage();

private:
    QCoro::Task<ApiResultMap> postSecret(QString path, QVariantMap body) const;

    ApiClient* api_;
};

// The typed layer over WalletApi: reads answer values or throw
// std::runtime_error with the failure's text; the password operations
// answer a result and never throw.
class WalletService {
public:
    static WalletService create(ApiClient* api = nullptr);

    QCoro::Task<WalletBalance> getBalance() const;
    QCoro::Task<WalletTransactionPage> getTransactions(int page, QString type) const;
    QCoro::Task<WalletServiceResult> setPaymentPassword(QString password, std::optional<QString> oldPassword) const;
    QCoro::Task<WalletServiceResult> verifyPaymentPassword(QString password) const;

private:
    explicit WalletService(WalletApi api) : api_(api) {}
    WalletApi api_;
};

// What the wallet screens hold: no state; every call builds a fresh service
// over the REST client of that moment.
class WalletFacade {
public:
    explicit WalletFacade(ApiClient* api = nullptr) : api_(api) {}

    // {success, message, data: {balance, frozenBalance, hasPaymentPassword}}
    // or {success: false, message: "Exception: ...", data: null}.
    QCoro::Task<QVariantMap> getBalance() const;
    // {success, message, data: {items, hasMore, page}} or the failure map.
    QCoro::Task<QVariantMap> getTransactions(int page, QString type) const;
    QCoro::Task<WalletActionResult> setPaymentPassword(QString password, std::optional<QString> oldPassword) const;
    QCoro::Task<WalletActionResult> verifyPaymentPassword(QString password) const;

    ApiClient* client() const { return api_; }

private:
    ApiClient* api_;
};

}  // namespace qv
