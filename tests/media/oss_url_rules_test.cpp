/*
 * Pins the rules that decide which URLs count as object storage, how they move to a configured
 * endpoint, and in what order copies are tried. Recognition comes first: a URL that fails it, or
 * that is already signed, passes through normalising and candidate building unchanged. Rebased
 * URLs may then be signed, or get an image-processing parameter for thumbnails. Endpoints and
 * times are passed in as arguments, so the expected strings are exact and no network is used.
 */
#include <gtest/gtest.h>

#include "media/oss_presign.h"
#include "media/oss_url_rules.h"

namespace qv {
namespace {

// Provider domain and own hosts are the build's defaults.
const QString kPrimary = "https://media-bkt.oss-eu-1.objects.quorvane.example";
// The "/media" path makes it visible that rebasing adds an endpoint's prefix: "/2024/a.jpg"
// becomes "/media/2024/a.jpg".
const QString kFallback = "https://backup-bkt.oss-eu-2.objects.quorvane.example/media";
// Its bucket belongs to neither endpoint, so it is recognised by the provider domain alone and
// differs from both rebased forms.
const QString kObject = "https://old-bkt.oss-cn-9.objects.quorvane.example/2024/a.jpg";

// Leaves both credentials unset, so URLs built from these endpoints stay unsigned.
OssEndpoints bothEndpoints() { return {kPrimary, kFallback, std::nullopt, std::nullopt}; }

TEST(OssUrlRules, ObjectStorageTest) {
    const OssEndpoints ep{"http://127.0.0.1:9000/bucket", {}, {}, {}};
    // The host decides: it contains the provider domain, equals an endpoint's host, or starts with
    // a storage label. "osscdn.net" fails because no dot or hyphen follows "oss". A signed URL is
    // excluded only when its parameters are complete, whatever their case: "signature=s" alone
    // still passes, and with "EXPIRES=1" it does not. The node list "cdn.json" is excluded in any
    // case of letters too.
    const QList<QPair<QString, bool>> cases{
        {kObject, true},
        {"https://cdnobjects.quorvane.example.other.net/x.jpg", true},  // substring rule
        {"https://a.objects.quorvane.example.evil/x", true},
        {"https://example.com/objects.quorvane.example/x.jpg", false},  // path does not count
        {"http://127.0.0.1:9000/any/x.jpg", true},                      // endpoint host
        {"http://127.0.0.1:9001/any/x.jpg", true},                      // port is not compared
        {"https://oss.storage.quorvane.example/x.png", true},
        {"https://S3.storage.quorvane.example/x.png", true},
        {"https://oss-cn-1.somewhere.net/x.png", true},
        {"https://oss.other.net/x.png", true},
        {"https://osscdn.net/x.png", false},
        {kObject + "?OSSAccessKeyId=k&Expires=1&Signature=s", false},
        {kObject + "?x-oss-signature=s", false},
        {kObject + "?signature=s&EXPIRES=1", false},
        {kObject + "?signature=s", true},
        {"https://media-bkt.oss-eu-1.objects.quorvane.example/config/cdn.json", false},
        {"https://media-bkt.oss-eu-1.objects.quorvane.example/x/CDN.JSON", false},
        {"ftp://oss.storage.quorvane.example/x", false},
        {"file:///tmp/oss.x", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& [url, want] : cases) {
        EXPECT_EQ(isOssUrl(url, ep), want) << url.toStdString();
    }
}

TEST(OssUrlRules, LooserMediaTest) {
    const OssEndpoints none;
    EXPECT_TRUE(isOssMediaUrl("see objects.quorvane.example", none));
    EXPECT_TRUE(isOssMediaUrl("x oss.storage.quorvane.example", none));
    // In loose text the "s3." host is not enough; it counts only once the text is a real URL, as
    // on the next line.
    EXPECT_FALSE(isOssMediaUrl("x s3.storage.quorvane.example", none));
    EXPECT_TRUE(isOssMediaUrl("https://s3.storage.quorvane.example/a", none));
}

TEST(OssUrlRules, Rebase) {
    const QList<std::tuple<QString, QString, QString>> cases{
        {"https://h/a.jpg", "http://127.0.0.1:9000/media/", "http://127.0.0.1:9000/media/a.jpg"},
        {"https://h//2024/a.jpg?x=1", "https://e:8443/media/", "https://e:8443/media/2024/a.jpg?x=1"},
        {"https://h/a%20b.jpg#frag", "https://e", "https://e/a%20b.jpg#frag"},
        {"https://h", "https://e/", "https://e"},
        // The prefix is added, never stripped.
        {"https://h/media/a.jpg", "https://e/media", "https://e/media/media/a.jpg"},
    };
    for (const auto& [url, endpoint, want] : cases) {
        EXPECT_EQ(rebaseOnEndpoint(url, endpoint), want) << url.toStdString();
    }
}

TEST(OssUrlRules, Normalize) {
    EXPECT_EQ(normalizeOssUrl(kObject, bothEndpoints()), kPrimary + "/2024/a.jpg");
    EXPECT_EQ(normalizeOssUrl(kObject, OssEndpoints{}), kObject);
    const QString signedUrl = kObject + "?Signature=s&Expires=9";
    // A signature covers the bucket and path it was made for, so moving a signed URL would
    // invalidate it.
    EXPECT_EQ(normalizeOssUrl(signedUrl, bothEndpoints()), signedUrl);
    EXPECT_EQ(normalizeOssUrl("https://example.com/a.jpg", bothEndpoints()), "https://example.com/a.jpg");
}

TEST(OssUrlRules, Candidates) {
    struct Case {
        const char* name;
        QString url;
        OssEndpoints ep;
        QStringList want;
    };
    // The order is primary, fallback, then the original URL as a last resort. A URL already on the
    // primary appears once, giving two entries instead of three. An unset endpoint is skipped.
    const QList<Case> cases{
        {"both endpoints", kObject, bothEndpoints(), {kPrimary + "/2024/a.jpg", kFallback + "/2024/a.jpg", kObject}},
        {"already on primary",
         kPrimary + "/2024/a.jpg",
         bothEndpoints(),
         {kPrimary + "/2024/a.jpg", kFallback + "/2024/a.jpg"}},
        {"no endpoints", kObject, OssEndpoints{}, {kObject}},
        {"fallback only", kObject, OssEndpoints{{}, kFallback, {}, {}}, {kFallback + "/2024/a.jpg", kObject}},
        {"not object storage", "https://example.com/a.jpg", bothEndpoints(), {"https://example.com/a.jpg"}},
        {"node list", kPrimary + "/cdn.json", bothEndpoints(), {kPrimary + "/cdn.json"}},
        {"signed", kObject + "?Signature=s&Expires=1", bothEndpoints(), {kObject + "?Signature=s&Expires=1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(candidateUrls(c.url, c.ep, 1700000000), c.want) << c.name;
    }
}

TEST(OssUrlRules, CandidatesSignOnlyWhereCredentialsAre) {
    OssEndpoints ep = bothEndpoints();
    // Only the fallback gets credentials, so only the middle candidate may carry a signature.
    ep.fallbackCredentials = OssCredentials{"backup-bkt", "KID", "secret"};
    const QStringList got = candidateUrls(kObject, ep, 1700000000);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(got[0], kPrimary + "/2024/a.jpg");
    // The expiry is the given time plus one hour: 1700000000 + 3600 = 1700003600.
    EXPECT_TRUE(got[1].startsWith(kFallback + "/2024/a.jpg?OSSAccessKeyId=KID&Expires=1700003600&Signature="))
        << got[1].toStdString();
    EXPECT_EQ(got[2], kObject);
}

TEST(OssUrlRules, AppendProcess) {
    const QString p = "image/resize,m_fill,w_100,h_100/quality,q_80";
    // The parameter is added only for hosts in the provider domain, a narrower rule than isOssUrl,
    // which also accepts "oss.storage.quorvane.example". An existing x-oss-process is kept and not
    // doubled.
    const QList<std::tuple<QString, QString>> cases{
        {kObject, kObject + "?x-oss-process=" + p},
        {kObject + "?v=2", kObject + "?v=2&x-oss-process=" + p},
        {kObject + "?x-oss-process=image/x", kObject + "?x-oss-process=image/x"},
        {"https://oss.storage.quorvane.example/a.jpg", "https://oss.storage.quorvane.example/a.jpg"},
        {"https://example.com/a.jpg", "https://example.com/a.jpg"},
        {"file:///x/objects.quorvane.example", "file:///x/objects.quorvane.example"},
        {"", ""},
    };
    for (const auto& [url, want] : cases) {
        EXPECT_EQ(appendOssProcess(url, p), want) << url.toStdString();
    }
}

TEST(OssUrlRules, LegacyRewriteAndThumbnails) {
    // Only the host is replaced; port, path, query and fragment must come through.
    const QString legacy = "https://oss.legacy-quorvane.example:8443/av/u1.png?v=1#f";
    EXPECT_EQ(rewriteOssHostToFailback(legacy),
              "https://quorvane-backup.oss-eu-1.objects.quorvane.example:8443/av/u1.png?v=1#f");
    EXPECT_EQ(rewriteOssHostToFailback(std::nullopt), "");
    EXPECT_EQ(rewriteOssHostToFailback(QString("not a url at all")), "not a url at all");
    EXPECT_EQ(rewriteOssHostToFailback(QString("https://example.com/a")), "https://example.com/a");

    // The legacy host is rewritten before the processing parameter is appended.
    EXPECT_EQ(ossThumbnailUrl(QString("https://oss.legacy-quorvane.example/av/u1.png")),
              "https://quorvane-backup.oss-eu-1.objects.quorvane.example/av/u1.png"
              "?x-oss-process=image/resize,m_fill,w_100,h_100/quality,q_80");
    EXPECT_EQ(ossThumbnailUrl(kObject, 128), kObject + "?x-oss-process=image/resize,m_fill,w_128,h_128/quality,q_80");
    EXPECT_EQ(ossThumbnailUrl(std::nullopt), "");

    const OssEndpoints ep = bothEndpoints();
    // Each row gives the input, the cropped square form (m_fill) and the form fitted within a box
    // (m_lfit). Storage URLs move to the primary before the parameter is added; local files and
    // foreign hosts stay as they are. A processing parameter already present wins, so both forms
    // are then equal.
    const QList<std::tuple<std::optional<QString>, QString, QString>> forms{
        {std::nullopt, "", ""},
        {QString(""), "", ""},
        {QString("file:///home/u/a.jpg"), "file:///home/u/a.jpg", "file:///home/u/a.jpg"},
        {kObject, kPrimary + "/2024/a.jpg?x-oss-process=image/resize,m_fill,w_100,h_100/quality,q_80",
         kPrimary + "/2024/a.jpg?x-oss-process=image/resize,m_lfit,w_400,h_400/quality,q_80"},
        {kObject + "?x-oss-process=image/x", kPrimary + "/2024/a.jpg?x-oss-process=image/x",
         kPrimary + "/2024/a.jpg?x-oss-process=image/x"},
        // A URL with a query gets the parameter after "&", not a second "?".
        {kObject + "?v=2", kPrimary + "/2024/a.jpg?v=2&x-oss-process=image/resize,m_fill,w_100,h_100/quality,q_80",
         kPrimary + "/2024/a.jpg?v=2&x-oss-process=image/resize,m_lfit,w_400,h_400/quality,q_80"},
        {QString("https://example.com/a.jpg"), "https://example.com/a.jpg", "https://example.com/a.jpg"},
    };
    for (const auto& [url, fill, fit] : forms) {
        EXPECT_EQ(ossFillThumbnailUrl(url, 100, ep), fill) << url.value_or("<null>").toStdString();
        EXPECT_EQ(ossFitThumbnailUrl(url, 400, 400, ep), fit) << url.value_or("<null>").toStdString();
    }
}

TEST(OssUrlRules, RetryDecision) {
    const auto withStatus = [](int status) {
        // The empty HttpResponse gives the optional a value, so the status can be set through it.
        HttpError e{HttpErrorKind::badResponse, "x", HttpResponse{}, true};
        e.response->status = status;
        return e;
    };
    EXPECT_TRUE(isRetryableDownloadError(withStatus(404)));
    EXPECT_FALSE(isRetryableDownloadError(withStatus(403)));
    EXPECT_FALSE(isRetryableDownloadError(withStatus(500)));
    // Timeouts and connection errors may not occur on another host, so they allow the next
    // candidate. A cancel is final. badResponse is absent because its status decides, as above.
    const QList<QPair<HttpErrorKind, bool>> kinds{
        {HttpErrorKind::connectionTimeout, true}, {HttpErrorKind::sendTimeout, true},
        {HttpErrorKind::receiveTimeout, true},    {HttpErrorKind::connectionError, true},
        {HttpErrorKind::cancel, false},           {HttpErrorKind::badCertificate, false},
        {HttpErrorKind::unknown, false},
    };
    for (const auto& [kind, want] : kinds) {
        EXPECT_EQ(isRetryableDownloadError(HttpError{kind, "x", std::nullopt, false}), want)
            << httpErrorKindName(kind).toStdString();
    }
}

TEST(OssUrlRules, LogFormDropsQuery) {
    // Query, fragment and user info are removed, which keeps signatures and passwords out of log
    // text.
    EXPECT_EQ(urlForLog(kObject + "?OSSAccessKeyId=K&Signature=abc#f"), kObject);
    EXPECT_EQ(urlForLog("https://user:pw@h/a?b"), "https://h/a");
}

// The signature vector was produced with
//   printf 'GET\n\n\n1700003616\n/media-bkt/2024/a%20b.jpg?acl' |
//     openssl dgst -sha1 -hmac 'S3cr3t/Key+=' -binary | base64
TEST(OssPresign, MatchesOpensslVector) {
    // The space, slash, plus and equals signs force the escaping in the signed URL to show.
    const OssCredentials creds{"media-bkt", "KEY ID/1", "S3cr3t/Key+="};
    const QString url = kPrimary + "/2024/a%20b.jpg?x=1&acl";
    const QString resource = presignCanonicalResource(QUrl(url), creds.bucket);
    // "x=1" is no sub-resource and drops out, "acl" stays without an equals sign, and the path
    // keeps its "%20".
    EXPECT_EQ(resource, "/media-bkt/2024/a%20b.jpg?acl");
    // The two empty lines are the unused Content-MD5 and Content-Type fields; leaving one out
    // would change the signature.
    EXPECT_EQ(presignStringToSign(1700003616, resource), "GET\n\n\n1700003616\n/media-bkt/2024/a%20b.jpg?acl");
    EXPECT_EQ(presignSignature(creds.accessKeySecret, presignStringToSign(1700003616, resource)),
              "14zqBgWqGiEqQkr/96+klvkHwSQ=");

    // Takes the current time, not the expiry: 1700000016 + 3600 = 1700003616, the vector's value.
    const QString signedUrl = presignV1(url, creds, 1700000016);
    EXPECT_EQ(signedUrl, kPrimary +
                             "/2024/a%20b.jpg?x=1&acl&OSSAccessKeyId=KEY+ID%2F1"
                             "&Expires=1700003616&Signature=14zqBgWqGiEqQkr%2F96%2BklvkHwSQ%3D");
    EXPECT_EQ(presignV1(url, creds, 1700000016), signedUrl);  // same second, same URL
    EXPECT_NE(presignV1(url, creds, 1700000017), signedUrl);
    // A signed URL is no longer an object-storage URL to rebase.
    EXPECT_FALSE(isOssUrl(signedUrl, bothEndpoints()));
}

TEST(OssPresign, SubResourcesSortedWithFirstDecodedValue) {
    const QUrl url(kPrimary + "/o.jpg?x-oss-process=image%2Fresize&uploadId=&acl=1&acl=2&Acl=3&z=9");
    // Sub-resources are sorted by name and matched by exact case, so "Acl" and "z" drop out. Of
    // the two "acl" values the first counts, the empty "uploadId" loses its equals sign, and "%2F"
    // is decoded.
    EXPECT_EQ(presignCanonicalResource(url, "b"), "/b/o.jpg?acl=1&uploadId&x-oss-process=image/resize");
    const QString signedUrl =
        presignV1(kPrimary + "/o.jpg?x-oss-process=image/resize,w_1&k=a+b&k=c", {"b", "i", "s"}, 0);
    // The URL itself keeps both "k" values in order and escapes the slash and comma that the
    // signed resource holds decoded.
    EXPECT_TRUE(signedUrl.startsWith(
        kPrimary + "/o.jpg?x-oss-process=image%2Fresize%2Cw_1&k=a+b&k=c&OSSAccessKeyId=i&Expires=3600&Signature="))
        << signedUrl.toStdString();
}

TEST(OssPresign, SignedUrlForEndpoint) {
    // An empty endpoint gives no URL at all, whereas missing credentials still give an unsigned
    // one.
    EXPECT_EQ(signedUrlFor(kObject, "", std::nullopt, 0), std::nullopt);
    EXPECT_EQ(signedUrlFor(kObject, kFallback, std::nullopt, 0), kFallback + "/2024/a.jpg");
}

}  // namespace
}  // namespace qv
