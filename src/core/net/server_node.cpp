/*
 * Reads server nodes from JSON, writes them back, checks their URLs and supplies a built-in node.
 * fromJson reads its fields through readText, which separates a missing value from one of the
 * wrong type. builtinFallbackNode derives its addresses from the built-in defaults, using origin
 * where only scheme, host and port are wanted.
 */
#include "core/net/server_node.h"

#include <QUrl>

#include "core/net/transport_security.h"
#include "core/sdk/chat_sdk.h"

namespace qv {
namespace {

std::optional<QString> readText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull()) {
        return std::nullopt;
    }
    // A wrong type throws instead of reading as empty, so fromJson gives either a complete node or
    // none.
    if (!value.isString()) {
        throw NodeListFormatError(std::string("node field \"") + key + "\" is not a string");
    }
    return value.toString();
}

QString origin(const QUrl& url) {
    QString text = url.scheme() + QStringLiteral("://") + url.host();
    if (url.port() >= 0) {
        text += QLatin1Char(':') + QString::number(url.port());
    }
    return text;
}

}  // namespace

ServerNode ServerNode::fromJson(const QJsonObject& object) {
    ServerNode node;
    node.id = readText(object, "id").value_or(QString());
    node.name = readText(object, "name").value_or(QString());
    node.appServerUrl = readText(object, "appServerUrl").value_or(QString());
    node.websocketUrl = readText(object, "websocketUrl").value_or(QString());
    node.baseUrl = readText(object, "baseUrl").value_or(QString());
    node.speedTestUrl = readText(object, "speedTestUrl").value_or(QString());
    // Stays optional, so a null endpoint can be told from an empty text.
    node.ossPublicEndpoint = readText(object, "ossPublicEndpoint");
    return node;
}

QJsonObject ServerNode::toJson() const {
    // A missing endpoint is written as null, which readText turns back into nullopt, so a node
    // survives the way through JSON unchanged.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("appServerUrl"), appServerUrl},
        {QStringLiteral("websocketUrl"), websocketUrl},
        {QStringLiteral("baseUrl"), baseUrl},
        {QStringLiteral("speedTestUrl"), speedTestUrl},
        {QStringLiteral("ossPublicEndpoint"), ossPublicEndpoint ? QJsonValue(*ossPublicEndpoint) : QJsonValue()},
    };
}

bool ServerNode::isTestNode() const {
    const QString test = QStringLiteral("test");
    // The speed-test and object-storage URLs do not count towards this.
    return appServerUrl.toLower().contains(test) || websocketUrl.toLower().contains(test) ||
           baseUrl.toLower().contains(test);
}

QString ServerNode::insecureUrl() const {
    for (const QString& url :
         {appServerUrl, websocketUrl, baseUrl, speedTestUrl, ossPublicEndpoint.value_or(QString())}) {
        // Blank URLs are skipped as not set. The list order decides which one is reported when
        // several are not allowed.
        if (!url.trimmed().isEmpty() && !isAllowedTransportUrl(url)) {
            return url;
        }
    }
    return {};
}

ServerNode builtinFallbackNode() {
    const QUrl api(defaultApiBaseUrl());
    const QString apiOrigin = origin(api);
    ServerNode node;
    node.id = QStringLiteral("builtin-quorvane-primary");
    node.name = QStringLiteral("默认节点");
    node.appServerUrl = defaultApiBaseUrl();
    node.websocketUrl = defaultWebSocketUrl();
    // The base is the bare origin, while appServerUrl keeps whatever path the default API address
    // has.
    node.baseUrl = apiOrigin;
    node.speedTestUrl = defaultApiBaseUrl() + QStringLiteral("/ping");
    // Of the CDN config address, only the origin serves as the storage endpoint; its path is
    // dropped.
    node.ossPublicEndpoint = origin(QUrl(defaultCdnConfigFallbackUrl()));
    return node;
}

}  // namespace qv
