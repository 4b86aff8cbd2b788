#include "im/conversations/conversation_api.h"

#include <QUrl>

#include "core/net/api_client.h"
#include "core/net/api_result_map.h"
#include "core/net/http_client.h"
#include "core/sdk/payload_readers.h"

namespace qv {

namespace {

QVariantMap failure(const QString& message) {
    return QVariantMap{{"success", false}, {"message", message}, {"code", QVariant()}, {"statusCode", QVariant()}};
}

}  // namespace

QVariantMap readDeleteConversationReply(const QVariant& body) {
    if (body.typeId() != QMetaType::QVariantMap) {
        return failure(QStringLiteral("删除会话的回复无法读取"));
    }
    const QVariantMap map = body.toMap();
    const QVariant success = map.value(QStringLiteral("success"));
    if (!(success.typeId() == QMetaType::Bool && success.toBool())) {
        QVariantMap out = failure(toStringOrEmpty(map.value(QStringLiteral("message"))));
        return out;
    }
    const QVariant dataValue = map.value(QStringLiteral("data"));
    QVariantMap data;
    if (dataValue.typeId() == QMetaType::QVariantMap) {
        data = dataValue.toMap();
    } else if (!isNullValue(dataValue)) {
        // A success whose details cannot be read is not taken as a deletion.
        return failure(QStringLiteral("删除会话的回复无法读取"));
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

QCoro::Task<QVariantMap> deleteConversationOnServer(ApiClient& client, QString conversationId) {
    try {
        const QString path =
            QStringLiteral("/api/conversation/") + QString::fromUtf8(QUrl::toPercentEncoding(conversationId));
        auto request = client.httpClient().del(path);
        const HttpOutcome outcome = co_await std::move(request);
        if (!outcome.ok()) {
            co_return apiErrorResult(outcome.error());
        }
        co_return readDeleteConversationReply(outcome.response().data);
    } catch (const std::exception& e) {
        co_return failure(QString::fromUtf8(e.what()));
    } catch (...) {
        co_return failure(QStringLiteral("unknown error"));
    }
}

QCoro::Task<QVariantMap> deleteConversationOnServer(QString conversationId) {
    auto task = deleteConversationOnServer(ApiClient::instance(), std::move(conversationId));
    co_return co_await std::move(task);
}

}  // namespace qv
