/*
 * Sends the delete and clear-history requests for a conversation and reduces each outcome to one
 * result map. Both public calls build a path, hand it to conversationRequest and await it; the
 * reply body then goes through readConversationReply, which both endpoints share, with only the
 * failure text differing. The overloads without a client borrow the process-wide ApiClient and
 * forward to the ones that take it.
 */
#include "im/conversations/conversation_api.h"

#include <QUrl>

#include "core/net/api_client.h"
#include "core/net/api_result_map.h"
#include "core/net/http_client.h"
#include "core/sdk/payload_readers.h"

namespace qv {

namespace {

// "code" and "statusCode" are present but null, so a caller can look them up without first asking
// which kind of failure it holds.
QVariantMap failure(const QString& message) {
    return QVariantMap{{"success", false}, {"message", message}, {"code", QVariant()}, {"statusCode", QVariant()}};
}

// The four-key answer of both conversation endpoints; unreadable is the
// failure text for a body or "data" that cannot be read.
QVariantMap readConversationReply(const QVariant& body, const QString& unreadable) {
    if (body.typeId() != QMetaType::QVariantMap) {
        return failure(unreadable);
    }
    const QVariantMap map = body.toMap();
    const QVariant success = map.value(QStringLiteral("success"));
    // Only a JSON true counts as success. A body of {"success": 1} ends here as a failure that
    // carries the server's "message".
    if (!(success.typeId() == QMetaType::Bool && success.toBool())) {
        QVariantMap out = failure(toStringOrEmpty(map.value(QStringLiteral("message"))));
        return out;
    }
    const QVariant dataValue = map.value(QStringLiteral("data"));
    QVariantMap data;
    // A missing or null "data" passes as an empty map, which leaves both flags false and the
    // boundary 0; any other kind, such as a list, is unreadable.
    if (dataValue.typeId() == QMetaType::QVariantMap) {
        data = dataValue.toMap();
    } else if (!isNullValue(dataValue)) {
        // A success whose details cannot be read is not taken as done.
        return failure(unreadable);
    }
    auto isTrue = [&](const char* key) {
        const QVariant v = data.value(QLatin1String(key));
        return v.typeId() == QMetaType::Bool && v.toBool();
    };
    return QVariantMap{{"success", true},
                       {"isFriend", isTrue("isFriend")},
                       {"hiddenBeforeSeqId", toIntOr(data.value(QStringLiteral("hiddenBeforeSeqId")), 0)},
                       {"deleted", isTrue("deleted")}};
}

// Runs one request whose reply is the four-key answer; never throws.
QCoro::Task<QVariantMap> conversationRequest(ApiClient& client, QString method, QString path, QString unreadable) {
    // The texts are parameters by value, so they stay in the coroutine's frame across the wait;
    // client is only a reference and must outlive the task.
    try {
        // Any method text other than "DELETE" is sent as a POST.
        auto request =
            method == QLatin1String("DELETE") ? client.httpClient().del(path) : client.httpClient().post(path);
        const HttpOutcome outcome = co_await std::move(request);
        if (!outcome.ok()) {
            co_return apiErrorResult(outcome.error());
        }
        co_return readConversationReply(outcome.response().data, unreadable);
    } catch (const std::exception& e) {
        co_return failure(QString::fromUtf8(e.what()));
    } catch (...) {
        co_return failure(QStringLiteral("unknown error"));
    }
}

QString conversationPath(const QString& conversationId) {
    // Encoding keeps the id one path segment: "a/b" becomes "a%2Fb", so a slash in it cannot
    // change the route.
    return QStringLiteral("/api/conversation/") + QString::fromUtf8(QUrl::toPercentEncoding(conversationId));
}

// Plain UTF-8 bytes, so each use has to decode them with QString::fromUtf8.
const char* const kDeleteUnreadable = "删除会话的回复无法读取";
const char* const kClearUnreadable = "清空聊天记录的回复无法读取";

}  // namespace

QVariantMap readDeleteConversationReply(const QVariant& body) {
    return readConversationReply(body, QString::fromUtf8(kDeleteUnreadable));
}

QVariantMap readClearHistoryReply(const QVariant& body) {
    return readConversationReply(body, QString::fromUtf8(kClearUnreadable));
}

QCoro::Task<QVariantMap> deleteConversationOnServer(ApiClient& client, QString conversationId) {
    auto request = conversationRequest(client, QStringLiteral("DELETE"), conversationPath(conversationId),
                                       QString::fromUtf8(kDeleteUnreadable));
    co_return co_await std::move(request);
}

QCoro::Task<QVariantMap> clearHistoryOnServer(ApiClient& client, QString conversationId) {
    auto request = conversationRequest(client, QStringLiteral("POST"),
                                       conversationPath(conversationId) + QStringLiteral("/clear-history"),
                                       QString::fromUtf8(kClearUnreadable));
    co_return co_await std::move(request);
}

QCoro::Task<QVariantMap> clearHistoryOnServer(QString conversationId) {
    auto task = clearHistoryOnServer(ApiClient::instance(), std::move(conversationId));
    co_return co_await std::move(task);
}

QCoro::Task<QVariantMap> deleteConversationOnServer(QString conversationId) {
    auto task = deleteConversationOnServer(ApiClient::instance(), std::move(conversationId));
    co_return co_await std::move(task);
}

}  // namespace qv
