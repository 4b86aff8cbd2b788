#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "server_http.h"

namespace qv::server {

// A fault switch for tests: requests whose path starts with pathPrefix (and
// whose method matches, when given) are slowed, refused, dropped or rate
// limited. times counts the requests it still applies to (-1: all).
struct FaultRule {
    QString pathPrefix;
    QByteArray method;
    int delayMs = 0;
    bool hang = false;     // never answer
    bool drop = false;     // close the connection without answering
    int refuseStatus = 0;  // answer this status with {success, message, code}
    QString refuseMessage;
    QString refuseCode;
    int rateLimitMax = 0;  // more than this many within the window: 429
    int rateLimitWindowMs = 1000;
    int times = -1;

    static std::optional<FaultRule> fromJson(const QJsonObject& object, QString* error);
};

// A canned answer for one method and path, for tests that need a particular
// body or caching headers. An ETag in its headers makes a request with the
// same If-None-Match value get 304.
struct ScriptedAnswer {
    QByteArray method = "GET";
    QString path;
    int status = 200;
    HeaderList headers;
    QByteArray body;
    int times = -1;

    static std::optional<ScriptedAnswer> fromJson(const QJsonObject& object, QString* error);
};

// What the server received, for tests to read back.
struct ReceivedRequest {
    QByteArray method;
    QString path;
    QString query;
    HeaderList headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    QJsonObject toJson() const;
};

struct RegisterConfig {
    bool inviteCodeVisible = true;
    bool inviteCodeRequired = false;
    QStringList inviteCodes{QStringLiteral("QUORVANE")};
};

// The test-facing state of the server: fault switches, canned answers, the
// log of received requests, and overrides of what the server publishes.
class ServerControl {
public:
    static constexpr int kMaxReceived = 2000;
    static constexpr int kMaxRecordedBody = 64 * 1024;

    void addFault(FaultRule rule);
    void clearFaults();
    void addScript(ScriptedAnswer answer);
    void clearScripts();

    QList<ReceivedRequest> received() const { return received_; }
    QList<ReceivedRequest> receivedFor(const QString& path) const;
    void clearReceived() { received_.clear(); }

    void setNodeList(const QJsonObject& document) { nodeList_ = document; }
    void resetNodeList() { nodeList_.reset(); }
    const std::optional<QJsonObject>& nodeList() const { return nodeList_; }

    RegisterConfig& registerConfig() { return registerConfig_; }

    // Called by the server for each request, in this order.
    void record(const ServerRequest& request);
    // The fault decision: a response that replaces the normal answer
    // (refusal, rate limit, drop), or a delay to add to it.
    std::optional<ServerResponse> applyFaults(const ServerRequest& request, int* delayMs, bool* hang);
    std::optional<ServerResponse> scripted(const ServerRequest& request);

private:
    struct ActiveRule {
        FaultRule rule;
        QList<qint64> hits;
    };

    QList<ActiveRule> faults_;
    QList<ScriptedAnswer> scripts_;
    QList<ReceivedRequest> received_;
    std::optional<QJsonObject> nodeList_;
    RegisterConfig registerConfig_;
    QElapsedTimer clock_;
};

}  // namespace qv::server
