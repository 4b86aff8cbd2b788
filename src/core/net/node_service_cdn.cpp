// NodeService: the node list (cache, candidates, download, parse).

#include <QJsonDocument>
#include <QJsonParseError>

#include "core/logging/im_logger.h"
#include "core/net/cdn_config.h"
#include "core/net/node_preferences.h"
#include "core/net/node_service.h"
#include "core/net/oss_url_helper.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"

namespace qv {

QCoro::Task<QStringList> NodeService::cdnConfigCandidateUrls() {
    std::optional<QString> success = co_await node_prefs::readText(node_prefs::previousSuccessUrl);
    if (!success) {
        success = co_await node_prefs::readText(node_prefs::lastSuccessUrl);
    }
    const std::optional<QString> ossUrl = co_await node_prefs::readText(node_prefs::ossUrl);
    const std::optional<QString> failbackUrl = co_await node_prefs::readText(node_prefs::ossFailbackUrl);
    co_return buildCdnConfigCandidates(
        success, ossUrl, failbackUrl,
        options_.builtinOssNodeListUrl.isEmpty() ? defaultCdnConfigFallbackUrl() : options_.builtinOssNodeListUrl,
        options_.builtinCdnNodeListUrl.isEmpty() ? defaultCdnNodeListUrl() : options_.builtinCdnNodeListUrl);
}

QCoro::Task<void> NodeService::saveCdnConfig(QString body, QJsonObject config, QString candidateUrl) {
    ChatSdk::instance();
    const std::optional<QString> last = co_await node_prefs::readText(node_prefs::lastSuccessUrl);
    if (last && !last->isEmpty() && *last != candidateUrl) {
        co_await prefsSetString(node_prefs::previousSuccessUrl, *last);
    }
    co_await prefsSetString(node_prefs::lastSuccessUrl, candidateUrl);
    co_await prefsSetString(node_prefs::cdnConfigJson, body);
    co_await oss().applyCdnConfig(config);
    const CdnOssFields fields = CdnOssFields::fromConfig(config);
    if (fields.ossUrl) {
        co_await prefsSetString(node_prefs::ossUrl, *fields.ossUrl);
    }
    if (fields.ossFailbackUrl) {
        co_await prefsSetString(node_prefs::ossFailbackUrl, *fields.ossFailbackUrl);
    }
}

void NodeService::parseCdnConfig(const QJsonObject& config) {
    QList<ServerNode> pool;
    for (const ServerNode& node : parseNodePool(config)) {
        const QString insecure = node.insecureUrl();
        if (!insecure.isEmpty()) {
            consoleLog(QStringLiteral("[NodeService] node ") + node.id +
                       QStringLiteral(" left out: URL is not https or loopback: ") + insecure);
            continue;
        }
        pool.append(node);
    }
    nodes_ = pool;
    consoleLog(QStringLiteral("[NodeService] 解析完成: 统一节点池=") + QString::number(nodes_.size()));
}

// The list saved by the last good download, applied at once so that the
// start-up need not wait for the network.
QCoro::Task<std::optional<QJsonObject>> NodeService::loadCachedCdnConfig() {
    const auto alive = guard_.token();
    std::optional<QJsonObject> cached;
    const std::optional<QString> cachedText = co_await node_prefs::readText(node_prefs::cdnConfigJson);
    if (!alive) co_return cached;
    if (cachedText) {
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(cachedText->toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            const QString error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                               : QStringLiteral("not a JSON object");
            consoleLog(QStringLiteral("[NodeService] 缓存解析失败: ") + error);
        } else {
            consoleLog(QStringLiteral("[NodeService] 从缓存加载 cdn.json"));
            cached = doc.object();
            try {
                co_await oss().applyCdnConfig(*cached);
                if (!alive) co_return cached;
                parseCdnConfig(*cached);
                applyFirstCachedNode();
            } catch (const std::exception& e) {
                consoleLog(QStringLiteral("[NodeService] 缓存解析失败: ") + QString::fromUtf8(e.what()));
            }
        }
    }
    co_return cached;
}

// Each candidate in turn until one answers with a list that parses.
QCoro::Task<std::optional<QJsonObject>> NodeService::downloadCdnConfig() {
    const auto alive = guard_.token();
    const qint64 now = Clock::instance().nowMs();
    const QStringList candidates = co_await cdnConfigCandidateUrls();
    if (!alive) co_return std::nullopt;
    std::optional<QJsonObject> downloaded;
    QString lastFailure;
    for (const QString& candidate : candidates) {
        const QString url = candidate +
                            (candidate.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?")) +
                            QStringLiteral("t=") + QString::number(now);
        const NodeListFetch fetched = co_await fetchNodeList(url, options_.probe);
        if (!alive) co_return std::nullopt;
        std::optional<QString> error = fetched.error;
        if (!error && fetched.status != 200) {
            lastFailure = QStringLiteral("HTTP %1 from %2").arg(fetched.status).arg(candidate);
            consoleLog(QStringLiteral("[NodeService] cdn.json returned %1: %2").arg(fetched.status).arg(candidate));
            continue;
        }
        if (!error) {
            // A list that does not parse is a failed download: it is neither
            // cached nor allowed to replace a good cached list.
            try {
                parseNodePool(fetched.document);
            } catch (const NodeListFormatError& e) {
                error = QStringLiteral("the node list does not parse: ") + QString::fromUtf8(e.what());
            }
        }
        if (error) {
            lastFailure = *error;
            consoleLog(QStringLiteral("[NodeService] cdn.json fetch failed: ") + candidate +
                       QStringLiteral(", error=") + *error);
            continue;
        }
        co_await saveCdnConfig(fetched.bodyText, fetched.document, candidate);
        if (!alive) co_return std::nullopt;
        consoleLog(QStringLiteral("[NodeService] cdn.json fetch success: ") + candidate);
        downloaded = fetched.document;
        break;
    }
    if (!downloaded && !lastFailure.isEmpty()) {
        consoleLog(QStringLiteral("[NodeService] all cdn.json fetch attempts failed, using cache: ") + lastFailure);
    }
    co_return downloaded;
}

QCoro::Task<void> NodeService::loadCdnConfig() {
    watchConnectivity();
    ChatSdk::instance();
    const auto alive = guard_.token();
    const std::optional<QJsonObject> cached = co_await loadCachedCdnConfig();
    if (!alive) co_return;
    const std::optional<QJsonObject> downloaded = co_await downloadCdnConfig();
    if (!alive) co_return;
    const std::optional<QJsonObject> result = downloaded ? downloaded : cached;
    if (!result) {
        co_return;
    }
    try {
        parseCdnConfig(*result);
    } catch (const NodeListFormatError& e) {
        // A list that cannot be read leaves no usable node: the start-up
        // goes on to the built-in node instead of stopping here.
        nodes_.clear();
        consoleLog(QStringLiteral("[NodeService] node list unusable, pool emptied: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace qv
