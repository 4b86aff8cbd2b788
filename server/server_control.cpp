/*
 * Gives tests a hand on the server: fault rules and canned answers are parsed from JSON and
 * matched against requests, and a bounded log keeps what arrived. Both fromJson functions return a
 * fully checked value, or nullopt with the error text set. Rules and scripts are tried in the
 * order they were added and the first match decides. A match spends one of its limited uses, and
 * an entry with none left stays in its list but is passed over.
 */
#include "server_control.h"

#include <QJsonArray>

namespace qv::server {
namespace {

// A missing or null key succeeds and leaves *out alone, so the caller's default stands. Only a
// value of the wrong type sets the error and fails.
bool readInt(const QJsonObject& o, const char* key, int* out, QString* error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return true;
    }
    if (!v.isDouble()) {
        *error = QStringLiteral("%1 must be a number").arg(QLatin1String(key));
        return false;
    }
    *out = v.toInt();
    return true;
}

// Same contract as readInt. There is no conversion: 1 or "true" is refused.
bool readBool(const QJsonObject& o, const char* key, bool* out, QString* error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return true;
    }
    if (!v.isBool()) {
        *error = QStringLiteral("%1 must be a boolean").arg(QLatin1String(key));
        return false;
    }
    *out = v.toBool();
    return true;
}

// Same contract as readInt. An empty string is a value and replaces the default, where null would
// keep it.
bool readString(const QJsonObject& o, const char* key, QString* out, QString* error) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        return true;
    }
    if (!v.isString()) {
        *error = QStringLiteral("%1 must be a string").arg(QLatin1String(key));
        return false;
    }
    *out = v.toString();
    return true;
}

}  // namespace

std::optional<FaultRule> FaultRule::fromJson(const QJsonObject& o, QString* error) {
    FaultRule rule;
    QString method;
    // The chain stops at the first failure, so the error names the first bad key in this order.
    if (!readString(o, "pathPrefix", &rule.pathPrefix, error) || !readString(o, "method", &method, error) ||
        !readInt(o, "delayMs", &rule.delayMs, error) || !readBool(o, "hang", &rule.hang, error) ||
        !readBool(o, "drop", &rule.drop, error) || !readInt(o, "refuseStatus", &rule.refuseStatus, error) ||
        !readString(o, "refuseMessage", &rule.refuseMessage, error) ||
        !readString(o, "refuseCode", &rule.refuseCode, error) ||
        !readInt(o, "rateLimitMax", &rule.rateLimitMax, error) ||
        !readInt(o, "rateLimitWindowMs", &rule.rateLimitWindowMs, error) || !readInt(o, "times", &rule.times, error)) {
        return std::nullopt;
    }
    // 0 means that the rule refuses nothing, so it skips the range check.
    if (rule.refuseStatus != 0 && (rule.refuseStatus < 100 || rule.refuseStatus > 599)) {
        *error = QStringLiteral("refuseStatus must be an HTTP status");
        return std::nullopt;
    }
    // applyFaults compares methods exactly, so "post" has to become "POST" here. An empty method
    // stays empty and matches any.
    rule.method = method.toUpper().toLatin1();
    return rule;
}

std::optional<ScriptedAnswer> ScriptedAnswer::fromJson(const QJsonObject& o, QString* error) {
    ScriptedAnswer answer;
    // Repeats the struct's default because answer.method is overwritten from this variable at the
    // end.
    QString method = QStringLiteral("GET");
    QString body;
    if (!readString(o, "method", &method, error) || !readString(o, "path", &answer.path, error) ||
        !readInt(o, "status", &answer.status, error) || !readString(o, "body", &body, error) ||
        !readInt(o, "times", &answer.times, error)) {
        return std::nullopt;
    }
    // The path has no default and must be given; the status falls back to 200 and passes.
    if (answer.path.isEmpty() || answer.status < 100 || answer.status > 599) {
        *error = QStringLiteral("a script needs a path and an HTTP status");
        return std::nullopt;
    }
    const QJsonValue headers = o.value(QStringLiteral("headers"));
    if (headers.isObject()) {
        const QJsonObject map = headers.toObject();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!it.value().isString()) {
                *error = QStringLiteral("header values must be strings");
                return std::nullopt;
            }
            answer.headers.append({it.key().toLatin1(), it.value().toString().toUtf8()});
        }
    } else if (!headers.isUndefined() && !headers.isNull()) {
        *error = QStringLiteral("headers must be an object");
        return std::nullopt;
    }
    answer.method = method.toUpper().toLatin1();
    answer.body = body.toUtf8();
    return answer;
}

// Returns the first match, whatever the case of the name. An absent header and an empty one look
// the same to the caller.
QByteArray ReceivedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

QJsonObject ReceivedRequest::toJson() const {
    QJsonObject headerMap;
    for (const auto& [key, value] : headers) {
        // Lower-case names let a test look one up without knowing how the client spelled it. If a
        // header was sent twice the last value wins, whereas header() returns the first.
        headerMap.insert(QString::fromLatin1(key).toLower(), QString::fromUtf8(value));
    }
    return QJsonObject{{QStringLiteral("method"), QString::fromLatin1(method)},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("query"), query},
                       {QStringLiteral("headers"), headerMap},
                       {QStringLiteral("body"), QString::fromUtf8(body)}};
}

// Each rule starts with an empty hit list, so two equal rules count their rate limits separately.
void ServerControl::addFault(FaultRule rule) { faults_.append(ActiveRule{std::move(rule), {}}); }
void ServerControl::clearFaults() { faults_.clear(); }
void ServerControl::addScript(ScriptedAnswer answer) { scripts_.append(std::move(answer)); }
void ServerControl::clearScripts() { scripts_.clear(); }

// Matches the whole path, not a prefix, and returns copies in order of arrival.
QList<ReceivedRequest> ServerControl::receivedFor(const QString& path) const {
    QList<ReceivedRequest> out;
    for (const ReceivedRequest& r : received_) {
        if (r.path == path) {
            out.append(r);
        }
    }
    return out;
}

void ServerControl::record(const ServerRequest& request) {
    // Keeps the newest requests: at the limit of 2000, the next one pushes out the oldest.
    if (received_.size() >= kMaxReceived) {
        received_.removeFirst();
    }
    // Only the log's copy of the body is cut, at 64 KiB; the request itself is unchanged.
    received_.append(ReceivedRequest{request.method, request.path, request.query.toString(QUrl::FullyEncoded),
                                     request.headers, request.body.left(kMaxRecordedBody)});
}

// Adds to *delayMs and only ever sets *hang, so the caller must initialise both. These two can
// change even when nullopt is returned.
std::optional<ServerResponse> ServerControl::applyFaults(const ServerRequest& request, int* delayMs, bool* hang) {
    // Started at first use; rate limiting needs only differences between its readings.
    if (!clock_.isValid()) {
        clock_.start();
    }
    for (ActiveRule& active : faults_) {
        FaultRule& rule = active.rule;
        // An empty pathPrefix matches every path. times at 0 means the rule is used up.
        if (rule.times == 0 || !request.path.startsWith(rule.pathPrefix) ||
            (!rule.method.isEmpty() && rule.method != request.method)) {
            continue;
        }
        // A negative count is never lowered, so -1 lasts until the faults are cleared. The use is
        // spent even if a rate limit then lets the request through.
        if (rule.times > 0) {
            --rule.times;
        }
        if (rule.rateLimitMax > 0) {
            const qint64 now = clock_.elapsed();
            // The current request is counted before the check, and refused ones count too. With a
            // limit of 2 per 1000 ms, hits at 0, 100 and 200 refuse the third; at 1100 the first
            // two have expired, two remain, and the request passes.
            active.hits.append(now);
            while (!active.hits.isEmpty() && active.hits.first() <= now - rule.rateLimitWindowMs) {
                active.hits.removeFirst();
            }
            if (active.hits.size() > rule.rateLimitMax) {
                ServerResponse limited =
                    ServerResponse::error(429, QStringLiteral("rate_limited"), QStringLiteral("RATE_LIMITED"));
                // Whole seconds, never below 1: a window of 2500 ms gives 2 and one of 500 ms
                // gives 1.
                limited.setHeader("Retry-After", QByteArray::number(qMax(1, rule.rateLimitWindowMs / 1000)));
                *delayMs += rule.delayMs;
                return limited;
            }
            // With nothing else to do the rule is finished, and later rules are not tried.
            // Otherwise a request under the limit still meets the delay, hang, drop or refusal
            // below.
            if (!rule.drop && rule.refuseStatus == 0 && rule.delayMs == 0 && !rule.hang) {
                return std::nullopt;  // a pure rate limit lets the request through
            }
        }
        *delayMs += rule.delayMs;
        *hang = *hang || rule.hang;
        // Drop wins over refuseStatus when a rule sets both.
        if (rule.drop) {
            ServerResponse dropped;
            dropped.drop = true;
            return dropped;
        }
        if (rule.refuseStatus != 0) {
            return ServerResponse::error(
                rule.refuseStatus,
                rule.refuseMessage.isEmpty() ? QStringLiteral("refused by fault switch") : rule.refuseMessage,
                rule.refuseCode.isEmpty() ? QStringLiteral("FAULT") : rule.refuseCode);
        }
        // A rule that only delays or hangs acts through the two out parameters. It still ends the
        // search, so delays of several rules do not add up.
        return std::nullopt;
    }
    return std::nullopt;
}

// Path and method must match exactly. An answer of 304 spends a use just like a full one.
std::optional<ServerResponse> ServerControl::scripted(const ServerRequest& request) {
    for (ScriptedAnswer& answer : scripts_) {
        if (answer.times == 0 || answer.path != request.path || answer.method != request.method) {
            continue;
        }
        if (answer.times > 0) {
            --answer.times;
        }
        ServerResponse response;
        response.status = answer.status;
        response.headers = answer.headers;
        response.body = answer.body;
        const QByteArray etag = response.header("ETag");
        // The empty check comes first so that a script without an ETag is never taken for a match.
        // The comparison is of the whole value, so a list of tags in If-None-Match gets the full
        // answer.
        if (!etag.isEmpty() && request.header("If-None-Match") == etag) {
            ServerResponse notModified;
            notModified.status = 304;
            for (const auto& [name, value] : answer.headers) {
                // A 304 has no body to describe, so Content-Type is left out; the ETag and caching
                // headers are kept.
                if (name.compare("Content-Type", Qt::CaseInsensitive) != 0) {
                    notModified.headers.append({name, value});
                }
            }
            return notModified;
        }
        return response;
    }
    return std::nullopt;
}

}  // namespace qv::server
