#include "core/net/node_probe.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

#include "core/base/clock.h"
#include "core/logging/im_logger.h"
#include "core/net/http_client.h"

namespace qv {
namespace {

HttpClientOptions probeOptions(const ProbeLimits& limits) {
    HttpClientOptions options;
    options.connectTimeoutMs = limits.connectMs;
    options.sendTimeoutMs = limits.connectMs;
    options.receiveTimeoutMs = limits.headMs;
    options.maxResponseBytes = limits.maxBodyBytes;
    return options;
}

}  // namespace

QCoro::Task<NodeListFetch> fetchNodeList(QString url, ProbeLimits limits) {
    NodeListFetch result;
    // A client per attempt, closed when it ends.
    auto client = std::make_unique<HttpClient>(probeOptions(limits));
    auto request = std::make_shared<HttpRequest>();
    request->path = url;
    setHeaderValue(request->headers, "Accept", "application/json");
    const HttpOutcome outcome = co_await client->send(request);
    if (!outcome.ok()) {
        if (outcome.error().response) {
            result.status = outcome.error().response->status;
        } else {
            result.error = outcome.error().message;
        }
        co_return result;
    }
    const HttpResponse& response = outcome.response();
    result.status = response.status;
    if (response.status != 200) {
        co_return result;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    result.bodyText = decoder(response.bytes);
    if (decoder.hasError()) {
        result.error = QStringLiteral("the node list is not valid UTF-8");
        co_return result;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = QStringLiteral("the node list is not valid JSON: ") + parseError.errorString();
    } else if (!doc.isObject()) {
        result.error = QStringLiteral("the node list is not a JSON object");
    } else {
        result.document = doc.object();
    }
    co_return result;
}

QCoro::Task<SpeedTestResult> speedTestNode(ServerNode node, ProbeLimits limits) {
    SpeedTestResult result;
    HttpClientOptions options = probeOptions(limits);
    options.discardBody = true;
    options.maxResponseBytes = 0;
    auto client = std::make_unique<HttpClient>(options);
    auto request = std::make_shared<HttpRequest>();
    request->path = node.speedTestUrl;
    const qint64 started = Clock::instance().monotonicMs();
    const HttpOutcome outcome = co_await client->send(request);
    if (!outcome.ok() && !outcome.error().response) {
        result.error = outcome.error().message;
        co_return result;
    }
    result.reachable = true;
    result.elapsedMs = Clock::instance().monotonicMs() - started;
    consoleLog(QStringLiteral("[NodeService] ") + node.name + QStringLiteral(" 延迟: ") +
               QString::number(result.elapsedMs) + QStringLiteral("ms"));
    co_return result;
}

}  // namespace qv
