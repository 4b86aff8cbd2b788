/*
 * Clears this device's push tokens on the server and talks to the push binding endpoints.
 * PushBindingService posts the clear requests and turns an exception into a console line, so
 * sign-in and sign-out can await it without handling errors. PushBindingApi sends the binding
 * requests and reduces the two GET replies to plain maps, with a default when the reply is not a
 * success.
 */
#include "features/account/push_binding_service.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "core/net/api_client.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/payload_readers.h"
#include "core/sdk/preferences_store.h"

namespace qv {

PushBindingService& PushBindingService::instance() {
    static PushBindingService service;
    return service;
}

// Resolved on each call, so an instance built without a client reaches for ApiClient::instance()
// only when it first sends something.
ApiClient& PushBindingService::api() { return api_ ? *api_ : ApiClient::instance(); }

QCoro::Task<void> PushBindingService::clearApnsToken() {
    try {
        ChatSdk::instance();
        auto clearing = api().postForSuccess(QStringLiteral("/api/push/apns-token/clear"));
        const bool cleared = co_await std::move(clearing);
        if (cleared) {
            debugConsolePrint(QStringLiteral("[Push] Token cleared on server"));
        }
    } catch (...) {
        debugConsolePrint(QStringLiteral("[Push] Token clear error: ") + describeException(std::current_exception()));
    }
    // Runs whether the server call succeeded, was refused or threw. The preference removal has its
    // own try block, so an earlier failure cannot leave the stored token behind.
    cachedToken_.reset();
    try {
        auto removing = prefsRemove(QString::fromLatin1(kTokenPreference));
        co_await std::move(removing);
    } catch (...) {
        debugConsolePrint(QStringLiteral("[Push] Token clear error: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<void> PushBindingService::clearVoipPushTokenOnConnect() {
    try {
        auto clearing = api().postForSuccess(QStringLiteral("/api/push/voip-token/clear"));
        const bool cleared = co_await std::move(clearing);
        if (cleared) {
            debugConsolePrint(QStringLiteral("[Push] VoIP token cleared on server"));
        }
    } catch (...) {
        debugConsolePrint(QStringLiteral("[Push] VoIP token clear error: ") +
                          describeException(std::current_exception()));
    }
}

PushBindingApi::PushBindingApi(ApiClient* api) : api_(api ? api : &ApiClient::instance()) {}

QCoro::Task<bool> PushBindingApi::reportActive(QString bindingUid) {
    auto posting = api_->postForSuccess(QStringLiteral("/api/push/relvon/active"),
                                        QVariantMap{{QStringLiteral("bindingUid"), bindingUid}});
    co_return co_await std::move(posting);
}

QCoro::Task<QVariantMap> PushBindingApi::getBindingStatus() {
    auto getting = api_->httpClient().get(QStringLiteral("/api/push/relvon/binding-status"));
    const HttpOutcome outcome = co_await std::move(getting);
    const QVariantMap fallback{{QStringLiteral("bound"), false}, {QStringLiteral("count"), 0}};
    if (!outcome.ok()) {
        co_return fallback;
    }
    const QVariantMap body = outcome.response().data.toMap();
    const QVariant success = body.value(QStringLiteral("success"));
    // Only a real boolean true counts: the string "true" or the number 1 would pass toBool() but
    // fails the type check and yields the fallback. A success without "data" returns an empty map,
    // not the fallback, so callers must allow for "bound" and "count" being absent.
    if (success.typeId() == QMetaType::Bool && success.toBool()) {
        co_return body.value(QStringLiteral("data")).toMap();
    }
    co_return fallback;
}

QCoro::Task<QMap<QString, QString>> PushBindingApi::getStoreLinks() {
    auto getting = api_->httpClient().get(QStringLiteral("/api/push/relvon/store-links"));
    const HttpOutcome outcome = co_await std::move(getting);
    QMap<QString, QString> links;
    if (!outcome.ok()) {
        co_return links;
    }
    const QVariantMap body = outcome.response().data.toMap();
    const QVariant success = body.value(QStringLiteral("success"));
    if (success.typeId() == QMetaType::Bool && success.toBool()) {
        const QVariantMap data = body.value(QStringLiteral("data")).toMap();
        // A "data" value that is missing or not a map converts to an empty map, so the loop adds
        // nothing.
        for (auto it = data.cbegin(); it != data.cend(); ++it) {
            links.insert(it.key(), toStringOrEmpty(it.value()));
        }
    }
    co_return links;
}

}  // namespace qv
