#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>
#include <stdexcept>

namespace qv {

// A node list (or one node of it) whose values have the wrong JSON types.
class NodeListFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One server node of the node list. Missing or null texts read as empty;
// ossPublicEndpoint may be null.
struct ServerNode {
    QString id;
    QString name;
    QString appServerUrl;
    QString websocketUrl;
    QString baseUrl;
    QString speedTestUrl;
    std::optional<QString> ossPublicEndpoint;

    // Each field must be a string, null or absent; any other type throws
    // NodeListFormatError.
    static ServerNode fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    // A staging node: one of its URLs contains "test" (any case).
    bool isTestNode() const;

    // The first URL of the node that is neither empty nor allowed as a
    // transport (https/wss, or http/ws on loopback); empty when all pass.
    QString insecureUrl() const;

    bool operator==(const ServerNode& other) const = default;
};

// The node used when no node of the list can be used: the built-in API
// base (defaultApiBaseUrl) and the built-in object-storage host.
ServerNode builtinFallbackNode();

}  // namespace qv
