#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/net/server_node.h"

namespace qv {

// The object-storage values of a node list, each a trimmed text or null.
// The two endpoint URLs must be http or https URLs that pass the transport
// rule (https, or http on loopback); the key values are read from the first
// present key of each pair and arrive enciphered.
struct CdnOssFields {
    std::optional<QString> ossUrl;
    std::optional<QString> ossFailbackUrl;
    std::optional<QString> keyId;
    std::optional<QString> keySecret;
    std::optional<QString> failbackKeyId;
    std::optional<QString> failbackKeySecret;

    static CdnOssFields fromConfig(const QJsonObject& config);
};

// A configured object-storage URL as a node-list URL: unchanged when its
// path already ends in "/config/cdn.json" or "/cdn.json" (any case), else
// with "/config/cdn.json" appended to the path. Null for anything else
// than an allowed http(s) URL with a host.
std::optional<QString> normaliseCdnConfigUrl(const QString& url);

// An endpoint base from an object-storage URL: scheme, user information,
// host and port, with the node-list file removed from the path, no query
// or fragment and no trailing "/". Null for a URL that is not allowed.
std::optional<QString> ossEndpointBase(const QString& url);

// The bucket of an endpoint base whose host has the provider's bucket form
// "<bucket>.oss-<region>.<provider domain>"; null otherwise.
std::optional<QString> bucketNameOfEndpoint(const QString& endpointBase);
QString ossProviderDomain();

// The node pool of a node list: "nodes" alone when it is a non-empty list,
// else "china" then "international" with repeated ids dropped. Throws
// NodeListFormatError for values of the wrong JSON type.
QList<ServerNode> parseNodePool(const QJsonObject& config);

// The ordered candidate URLs of the node list: the stored object-storage
// URLs (normalised), the stored success URL, the built-in object-storage
// URL, and the built-in CDN URL always last. Entries that are empty, not
// http(s), not allowed by the transport rule, or repeated are dropped.
QStringList buildCdnConfigCandidates(const std::optional<QString>& storedSuccessUrl,
                                     const std::optional<QString>& storedOssUrl,
                                     const std::optional<QString>& storedOssFailbackUrl, const QString& builtinOssUrl,
                                     const QString& builtinCdnUrl);

// The built-in CDN address of the node list (a build setting).
QString defaultCdnNodeListUrl();

}  // namespace qv
