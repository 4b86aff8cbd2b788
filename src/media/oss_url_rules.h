#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "core/net/http_types.h"
#include "core/net/oss_url_helper.h"

namespace qv {

// The endpoints and credentials that the URL rules read: a snapshot of
// OssUrlHelper, or one made by a test.
struct OssEndpoints {
    QString primary;
    QString fallback;
    std::optional<OssCredentials> primaryCredentials;
    std::optional<OssCredentials> fallbackCredentials;

    static OssEndpoints current();
};

// Deployment host settings (build settings).
QStringList ossOwnStorageHosts();  // its "oss." host, then its "s3." host
QString ossLegacyImageHost();
QString ossFallbackBucketBaseUrl();

bool isHttpUri(const QUrl& url);
bool hasSignedQuery(const QUrl& url);
bool isCdnConfigPath(const QUrl& url);

// Whether a URL names an object in object storage (a signed URL or the node
// list never does).
bool isOssUrl(const QString& url, const OssEndpoints& endpoints = OssEndpoints::current());
// The looser test of screens: also any text naming the provider's domain or
// the own "oss." host.
bool isOssMediaUrl(const QString& text, const OssEndpoints& endpoints = OssEndpoints::current());

QString rebaseOnEndpoint(const QString& url, const QString& endpoint);
QString normalizeOssUrl(const QString& url, const OssEndpoints& endpoints = OssEndpoints::current());
// The URLs to try in order: primary, fallback, the URL itself; never empty.
// nowSecs is the signing time (only used when credentials are present).
QStringList candidateUrls(const QString& url, const OssEndpoints& endpoints, qint64 nowSecs);
QStringList candidateUrls(const QString& url);

QString appendOssProcess(const QString& url, const QString& process);
QString rewriteOssHostToFailback(const std::optional<QString>& url);
QString ossThumbnailUrl(const std::optional<QString>& url, int size = 100);
QString ossFillThumbnailUrl(const std::optional<QString>& url, int size = 100,
                            const OssEndpoints& endpoints = OssEndpoints::current());
QString ossFitThumbnailUrl(const std::optional<QString>& url, int maxWidth = 400, int maxHeight = 400,
                           const OssEndpoints& endpoints = OssEndpoints::current());

// Whether a failed download may move on to the next candidate URL: a 404
// answer, a time-out or a connection error.
bool isRetryableDownloadError(const HttpError& error);

// The URL without its query and fragment, for log lines (a pre-signed
// query carries a signature).
QString urlForLog(const QString& url);

}  // namespace qv
