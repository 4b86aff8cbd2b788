/*
 * Decides which URLs point at the app's object storage and rewrites those for download or for
 * thumbnails. isOssUrl is the central test: normalizeOssUrl and candidateUrls leave a URL alone
 * when it fails. For downloads, candidateUrls lists the addresses to try in order, signed through
 * signedUrlFor where credentials exist. For thumbnails, the URL is moved to another host where the
 * rules ask for it and gets a processing parameter. Functions with an OssEndpoints argument depend
 * on that snapshot alone, not on the current configuration.
 */
#include "media/oss_url_rules.h"

#include <QUrlQuery>

#include "core/base/clock.h"
#include "core/net/cdn_config.h"
#include "media/oss_presign.h"

namespace qv {
namespace {

const QString& ossRulesProcessParam() {
    static const QString name = QStringLiteral("x-oss-process");
    return name;
}

// Removes every leading slash, not just one, so the parts can be joined with exactly one slash
// between them.
QString ossRulesStripLeading(QString s) {
    while (s.startsWith(QLatin1Char('/'))) {
        s.remove(0, 1);
    }
    return s;
}

QString ossRulesStripTrailing(QString s) {
    while (s.endsWith(QLatin1Char('/'))) {
        s.chop(1);
    }
    return s;
}

// lowerHost must already be in lower case. The endpoint needs a scheme: "img.test" alone parses as
// a path with no host and matches nothing. Ports are not compared.
bool ossRulesEndpointHostEquals(const QString& endpoint, const QString& lowerHost) {
    if (endpoint.isEmpty()) {
        return false;
    }
    const QUrl e(endpoint, QUrl::StrictMode);
    if (!e.isValid() || e.host().isEmpty()) {
        return false;
    }
    return e.host().toLower() == lowerHost;
}

// arg() replaces both places marked %1, so 200 gives
// "image/resize,m_fill,w_200,h_200/quality,q_80".
QString ossRulesFillProcess(int size) { return QStringLiteral("image/resize,m_fill,w_%1,h_%1/quality,q_80").arg(size); }

// No value gives a null string, and text that does not start with "http", such as a local path,
// comes back unchanged. Other URLs are normalized first, so the storage test and the search for an
// existing parameter see the final address.
QString ossRulesSuffixed(const std::optional<QString>& url, const QString& process, const OssEndpoints& endpoints) {
    if (!url) {
        return QString();
    }
    if (url->isEmpty() || !url->startsWith(QLatin1String("http"))) {
        return *url;
    }
    const QString n = normalizeOssUrl(*url, endpoints);
    if (!isOssMediaUrl(n, endpoints) || n.contains(ossRulesProcessParam())) {
        return n;
    }
    // A URL that already has a query takes the parameter after "&"; a
    // second "?" would make it part of the last value.
    const QUrl parsed(n);
    const QLatin1Char sep = parsed.hasQuery() ? QLatin1Char('&') : QLatin1Char('?');
    return n + sep + ossRulesProcessParam() + QLatin1Char('=') + process;
}

}  // namespace

OssEndpoints OssEndpoints::current() {
    const OssUrlHelper& h = OssUrlHelper::instance();
    return {h.primaryEndpoint(), h.fallbackEndpoint(), h.primaryCredentials(), h.fallbackCredentials()};
}

QStringList ossOwnStorageHosts() { return {QStringLiteral(QV_OSS_OWN_HOST_OSS), QStringLiteral(QV_OSS_OWN_HOST_S3)}; }

QString ossLegacyImageHost() { return QStringLiteral(QV_OSS_LEGACY_IMAGE_HOST); }

QString ossFallbackBucketBaseUrl() { return QStringLiteral(QV_OSS_FALLBACK_BUCKET_BASE_URL); }

// The authority test rejects text such as "http:/a.jpg", which has a scheme but names no host.
bool isHttpUri(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty() || url.authority().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Looks for marker names in the lower-cased query. The last pair also matches prefixed names:
// "X-Amz-Signature=" together with "X-Amz-Expires=" counts as signed.
bool hasSignedQuery(const QUrl& url) {
    const QString q = url.query(QUrl::FullyEncoded).toLower();
    return q.contains(QLatin1String("ossaccesskeyid=")) || q.contains(QLatin1String("x-oss-signature=")) ||
           q.contains(QLatin1String("x-oss-credential=")) ||
           (q.contains(QLatin1String("signature=")) && q.contains(QLatin1String("expires=")));
}

bool isCdnConfigPath(const QUrl& url) {
    const QString p = url.path().toLower();
    return p.endsWith(QLatin1String("/config/cdn.json")) || p.endsWith(QLatin1String("/cdn.json"));
}

bool isOssUrl(const QString& url, const OssEndpoints& endpoints) {
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid()) {
        return false;
    }
    if (u.scheme().isEmpty() || u.host().isEmpty()) {
        return false;
    }
    const QString scheme = u.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return false;
    }
    // Checked before the host rules, so such a URL is not treated as storage even on an endpoint's
    // own host. Moving a signed URL to another host or path could invalidate its signature;
    // candidateUrls returns it as the sole candidate.
    if (isCdnConfigPath(u) || hasSignedQuery(u)) {
        return false;
    }
    const QString h = u.host().toLower();
    if (ossRulesEndpointHostEquals(endpoints.primary, h) || ossRulesEndpointHostEquals(endpoints.fallback, h)) {
        return true;
    }
    if (h.contains(ossProviderDomain().toLower())) {
        return true;
    }
    for (const QString& own : ossOwnStorageHosts()) {
        if (h == own.toLower()) {
            return true;
        }
    }
    return h.startsWith(QLatin1String("oss-")) || h.startsWith(QLatin1String("oss."));
}

// Wider than isOssUrl: it also searches the whole text, case-sensitively, so a signed URL on the
// provider's domain passes here although isOssUrl rejects it.
bool isOssMediaUrl(const QString& text, const OssEndpoints& endpoints) {
    return isOssUrl(text, endpoints) || text.contains(ossProviderDomain()) ||
           text.contains(ossOwnStorageHosts().constFirst());
}

QString rebaseOnEndpoint(const QString& url, const QString& endpoint) {
    const QUrl u(url);
    const QUrl e(endpoint);
    const QString prefix = ossRulesStripTrailing(ossRulesStripLeading(e.path(QUrl::FullyEncoded)));
    const QString key = ossRulesStripLeading(u.path(QUrl::FullyEncoded));
    QStringList parts;
    if (!prefix.isEmpty()) {
        parts << prefix;
    }
    if (!key.isEmpty()) {
        parts << key;
    }
    // The endpoint's own query and fragment are dropped; only those of the URL are carried over.
    QString out = e.toString(QUrl::FullyEncoded | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!parts.isEmpty()) {
        out += QLatin1Char('/') + parts.join(QLatin1Char('/'));
    }
    const QString query = u.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) {
        out += QLatin1Char('?') + query;
    }
    const QString fragment = u.fragment(QUrl::FullyEncoded);
    if (!fragment.isEmpty()) {
        out += QLatin1Char('#') + fragment;
    }
    return out;
}

QString normalizeOssUrl(const QString& url, const OssEndpoints& endpoints) {
    if (endpoints.primary.isEmpty() || !isOssUrl(url, endpoints)) {
        return url;
    }
    return rebaseOnEndpoint(url, endpoints.primary);
}

// The order is the order of attempts: primary, fallback, then the URL as given. nowSecs sets the
// expiry of the signed ones.
QStringList candidateUrls(const QString& url, const OssEndpoints& endpoints, qint64 nowSecs) {
    if (!isOssUrl(url, endpoints)) {
        return {url};
    }
    QStringList out;
    const auto add = [&out](const std::optional<QString>& c) {
        // Skips repeats, so an address is not tried twice. If the URL already lies on the fallback
        // endpoint and nothing is signed, the fallback candidate equals the original and two
        // entries remain.
        if (c && !c->isEmpty() && !out.contains(*c)) {
            out << *c;
        }
    };
    if (!endpoints.primary.isEmpty()) {
        add(signedUrlFor(url, endpoints.primary, endpoints.primaryCredentials, nowSecs));
    }
    if (!endpoints.fallback.isEmpty()) {
        add(signedUrlFor(url, endpoints.fallback, endpoints.fallbackCredentials, nowSecs));
    }
    add(url);
    if (out.isEmpty()) {
        out << url;
    }
    return out;
}

QStringList candidateUrls(const QString& url) {
    // The clock counts milliseconds while signing expects seconds.
    return candidateUrls(url, OssEndpoints::current(), Clock::instance().nowMs() / 1000);
}

QString appendOssProcess(const QString& url, const QString& process) {
    if (url.isEmpty()) {
        return url;
    }
    QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || !isHttpUri(u)) {
        return url;
    }
    // Only the provider's domain counts here; configured endpoints and own hosts are not
    // consulted.
    if (!u.host().toLower().contains(ossProviderDomain().toLower())) {
        return url;
    }
    if (QUrlQuery(u).hasQueryItem(ossRulesProcessParam())) {
        return url;
    }
    const QString raw = u.query(QUrl::FullyEncoded);
    const QString add = ossRulesProcessParam() + QLatin1Char('=') + process;
    // The existing query is kept in its encoded form and the parameter goes behind it, so "v=1"
    // becomes "v=1&x-oss-process=" plus the process text.
    u.setQuery(u.hasQuery() ? raw + QLatin1Char('&') + add : add, QUrl::TolerantMode);
    return u.toString(QUrl::FullyEncoded);
}

QString rewriteOssHostToFailback(const std::optional<QString>& url) {
    if (!url) {
        return QString();
    }
    if (url->isEmpty()) {
        return *url;
    }
    QUrl u(*url, QUrl::StrictMode);
    if (!u.isValid() || !isHttpUri(u)) {
        return *url;
    }
    if (u.host().toLower() != ossLegacyImageHost().toLower()) {
        return *url;
    }
    // Only the scheme, the host and, if the base names one, the port are taken from the base; path
    // and query stay those of the URL.
    const QUrl base(ossFallbackBucketBaseUrl());
    u.setScheme(base.scheme());
    u.setHost(base.host());
    if (base.port() != -1) {
        u.setPort(base.port());
    }
    return u.toString(QUrl::FullyEncoded);
}

QString ossThumbnailUrl(const std::optional<QString>& url, int size) {
    if (!url) {
        return QString();
    }
    // The host is rewritten first, because appendOssProcess then tests the new host against the
    // provider's domain.
    return appendOssProcess(rewriteOssHostToFailback(url), ossRulesFillProcess(size));
}

QString ossFillThumbnailUrl(const std::optional<QString>& url, int size, const OssEndpoints& endpoints) {
    return ossRulesSuffixed(url, ossRulesFillProcess(size), endpoints);
}

// Unlike the fill variant, m_lfit keeps the proportions and fits the picture inside the box:
// 1000x500 with a 200x200 limit becomes 200x100.
QString ossFitThumbnailUrl(const std::optional<QString>& url, int maxWidth, int maxHeight,
                           const OssEndpoints& endpoints) {
    return ossRulesSuffixed(
        url, QStringLiteral("image/resize,m_lfit,w_%1,h_%2/quality,q_80").arg(maxWidth).arg(maxHeight), endpoints);
}

// A 404 counts whatever the kind, since another address may hold the object. Other statuses are
// judged by their kind, so a badResponse with status 500 is final.
bool isRetryableDownloadError(const HttpError& error) {
    if (error.response && error.response->status == 404) {
        return true;
    }
    switch (error.kind) {
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::receiveTimeout:
        case HttpErrorKind::connectionError:
            return true;
        default:
            return false;
    }
}

QString urlForLog(const QString& url) {
    const QUrl u(url);
    if (!u.isValid()) {
        return QStringLiteral("<invalid url>");
    }
    // Query and user info can carry signatures or passwords, so they are left out of the text.
    return u.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded);
}

}  // namespace qv
