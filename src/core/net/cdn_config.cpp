/*
 * Reads the object-storage settings and the server nodes out of a node-list JSON object, and works
 * out the URLs that list can be fetched from. Configured URLs pass through httpUrlText first, so
 * text that is not an allowed http(s) URL becomes null before QUrl parses it; bucketNameOfEndpoint
 * is the exception, as it takes an endpoint base and looks at its host alone. The functions keep
 * no state that changes between calls. A bad URL or key value is reported as null, while node data
 * of the wrong JSON type throws, so that it is not taken for an empty pool.
 */
#include "core/net/cdn_config.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include "core/net/transport_security.h"
#include "core/sdk/local_server_address.h"

namespace qv {
namespace {

// Trimmed text of an http or https URL (prefix compared exactly), else null.
std::optional<QString> httpUrlText(const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.isEmpty() ||
        !(trimmed.startsWith(QStringLiteral("http://")) || trimmed.startsWith(QStringLiteral("https://")))) {
        return std::nullopt;
    }
    if (!isAllowedTransportUrl(trimmed)) {
        return std::nullopt;
    }
    return trimmed;
}

// A missing key and a value of another JSON type both give null; an empty string is still
// returned, and httpUrlText drops it afterwards.
std::optional<QString> stringField(const QJsonObject& config, const char* key) {
    const QJsonValue value = config.value(QLatin1String(key));
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The first key of a pair that is present and not null; kept when it is a
// text that is not blank.
std::optional<QString> keyValue(const QJsonObject& config, const char* first, const char* second) {
    QJsonValue value = config.value(QLatin1String(first));
    // Only an absent or null first key lets the second one count. With {"oss_key_id": "",
    // "oss_access_key_id": "abc"} the blank first value is chosen and the result is null, not
    // "abc".
    if (value.isUndefined() || value.isNull()) {
        value = config.value(QLatin1String(second));
    }
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        return std::nullopt;
    }
    return value.toString().trimmed();
}

// An absent or null value counts as an empty list. One entry that is not an object fails the whole
// list, so a caller never gets part of one; key is used for the error text only.
QList<ServerNode> readNodeArray(const QJsonValue& value, const char* key) {
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isArray()) {
        throw NodeListFormatError(std::string("\"") + key + "\" is not a list");
    }
    QList<ServerNode> nodes;
    for (const QJsonValue item : value.toArray()) {
        if (!item.isObject()) {
            throw NodeListFormatError(std::string("an entry of \"") + key + "\" is not an object");
        }
        nodes.append(ServerNode::fromJson(item.toObject()));
    }
    return nodes;
}

}  // namespace

CdnOssFields CdnOssFields::fromConfig(const QJsonObject& config) {
    CdnOssFields fields;
    if (auto url = stringField(config, "oss_url")) {
        fields.ossUrl = httpUrlText(*url);
    }
    if (auto url = stringField(config, "oss_failback_url")) {
        fields.ossFailbackUrl = httpUrlText(*url);
    }
    fields.keyId = keyValue(config, "oss_key_id", "oss_access_key_id");
    fields.keySecret = keyValue(config, "oss_key", "oss_access_key_secret");
    fields.failbackKeyId = keyValue(config, "oss_failback_key_id", "oss_failback_access_key_id");
    fields.failbackKeySecret = keyValue(config, "oss_failback_key", "oss_failback_access_key_secret");
    return fields;
}

std::optional<QString> normaliseCdnConfigUrl(const QString& url) {
    const std::optional<QString> text = httpUrlText(url);
    if (!text) {
        return std::nullopt;
    }
    QUrl parsed(*text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return std::nullopt;
    }
    // Lower case is for the comparison only; the URL returned keeps its own spelling, since paths
    // may be case-sensitive.
    const QString lower = parsed.path().toLower();
    if (lower.endsWith(QStringLiteral("/config/cdn.json")) || lower.endsWith(QStringLiteral("/cdn.json"))) {
        return parsed.toString();
    }
    QString path = parsed.path();
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    parsed.setPath(path + QStringLiteral("/config/cdn.json"));
    return parsed.toString();
}

std::optional<QString> ossEndpointBase(const QString& url) {
    const std::optional<QString> text = httpUrlText(url);
    if (!text) {
        return std::nullopt;
    }
    const QUrl parsed(*text, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return std::nullopt;
    }
    QString path = parsed.path();
    const QString lower = path.toLower();
    // The longer ending has to be tested first, because it also ends in "/cdn.json"; the other
    // order would leave "/config" in the base. The numbers chopped, 16 and 9, are the lengths of
    // the two endings.
    if (lower.endsWith(QStringLiteral("/config/cdn.json"))) {
        path.chop(16);
    } else if (lower.endsWith(QStringLiteral("/cdn.json"))) {
        path.chop(9);
    }
    QString base = parsed.scheme() + QStringLiteral("://");
    if (!parsed.userInfo().isEmpty()) {
        base += parsed.userInfo() + QLatin1Char('@');
    }
    base += parsed.host();
    // QUrl::port() is -1 when the URL names no port, and then none is written.
    if (parsed.port() >= 0) {
        base += QLatin1Char(':') + QString::number(parsed.port());
    }
    base += path;
    while (base.endsWith(QLatin1Char('/')) && base.size() > 8) {
        base.chop(1);
    }
    return base;
}

QString ossProviderDomain() { return QStringLiteral(QV_OSS_PROVIDER_DOMAIN); }

std::optional<QString> bucketNameOfEndpoint(const QString& endpointBase) {
    const QUrl parsed(endpointBase, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        return std::nullopt;
    }
    // The bucket is 3 to 63 characters long: one at each end that is not a hyphen, and 1 to 61
    // between them. The domain is escaped so that its dots match only dots. The expression is
    // built once, on the first call.
    static const QRegularExpression form(QStringLiteral("^([a-z0-9][a-z0-9-]{1,61}[a-z0-9])\\.oss-[a-z0-9-]+\\.") +
                                         QRegularExpression::escape(ossProviderDomain().toLower()) +
                                         QStringLiteral("$"));
    const QRegularExpressionMatch match = form.match(parsed.host().toLower());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

QList<ServerNode> parseNodePool(const QJsonObject& config) {
    const QJsonValue unified = config.value(QStringLiteral("nodes"));
    // A "nodes" value that is null or an empty list falls through to the two regional lists; any
    // other value that is not a list throws, even when those lists are present.
    if (!unified.isUndefined()) {
        if (!unified.isArray() && !unified.isNull()) {
            throw NodeListFormatError("\"nodes\" is not a list");
        }
        QList<ServerNode> nodes = readNodeArray(unified, "nodes");
        if (!nodes.isEmpty()) {
            return nodes;
        }
    }
    QList<ServerNode> pool;
    QStringList seen;
    // Both lists are read before any merging, so a malformed "international" throws even when
    // "china" is fine.
    const QList<ServerNode> china = readNodeArray(config.value(QStringLiteral("china")), "china");
    const QList<ServerNode> international =
        readNodeArray(config.value(QStringLiteral("international")), "international");
    for (const QList<ServerNode>* part : {&china, &international}) {
        for (const ServerNode& node : *part) {
            // The first node with an id wins, so the "china" entry is kept when "international"
            // repeats it. Nodes from "nodes" are returned above without this check.
            if (!seen.contains(node.id)) {
                seen.append(node.id);
                pool.append(node);
            }
        }
    }
    return pool;
}

QStringList buildCdnConfigCandidates(const std::optional<QString>& storedSuccessUrl,
                                     const std::optional<QString>& storedOssUrl,
                                     const std::optional<QString>& storedOssFailbackUrl, const QString& builtinOssUrl,
                                     const QString& builtinCdnUrl) {
    // The order here is the order of the candidates. Only the two stored object-storage URLs may
    // be bare endpoints and get the file path added; the other two are taken as complete URLs.
    const QList<std::optional<QString>> raw{
        storedOssUrl ? normaliseCdnConfigUrl(*storedOssUrl) : std::nullopt,
        storedOssFailbackUrl ? normaliseCdnConfigUrl(*storedOssFailbackUrl) : std::nullopt,
        storedSuccessUrl,
        builtinOssUrl,
    };
    const QString cdn = builtinCdnUrl.trimmed();
    QStringList candidates;
    for (const std::optional<QString>& entry : raw) {
        if (!entry) {
            continue;
        }
        const std::optional<QString> url = httpUrlText(*entry);
        // An entry equal to the built-in CDN URL is skipped here so that it appears once, at the
        // end. With the stored success URL equal to it, the list still ends with that URL and does
        // not start with it.
        if (!url || *url == cdn || candidates.contains(*url)) {
            continue;
        }
        candidates.append(*url);
    }
    // A blank or refused CDN URL is left out as well, so the result can be an empty list.
    if (httpUrlText(cdn)) {
        candidates.append(cdn);
    }
    return candidates;
}

QString defaultCdnNodeListUrl() { return withLocalServerAddress(QStringLiteral(QV_DEFAULT_CDN_NODE_LIST_URL)); }

}  // namespace qv
