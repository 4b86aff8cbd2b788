/*
 * Builds time-limited GET URLs for object storage by signing the path and part of the query with
 * HMAC-SHA1. signedUrlFor moves the URL to an endpoint and, given credentials, passes it to
 * presignV1, which signs the canonical resource and then writes the query anew with three
 * parameters added. The signature covers decoded query values while the URL carries encoded ones,
 * so parsing and encoding have to stay consistent. Everything is computed from the arguments,
 * including the time, so equal input gives an equal URL.
 */
#include "media/oss_presign.h"

#include <QList>
#include <QMessageAuthenticationCode>
#include <QPair>
#include <QSet>
#include <QUrl>
#include <algorithm>

#include "media/oss_url_rules.h"

namespace qv {
namespace {

// Only parameters named here enter the signature, compared case-sensitively. With
// "v=2&x-oss-process=p" only the second is signed; v stays in the URL unsigned. A name missing
// from this set would be sent but not signed, and a server that counts it would compute another
// signature.
const QSet<QString>& presignSubResources() {
    static const QSet<QString> names{"acl",
                                     "uploads",
                                     "location",
                                     "cors",
                                     "logging",
                                     "website",
                                     "referer",
                                     "lifecycle",
                                     "delete",
                                     "append",
                                     "tagging",
                                     "objectMeta",
                                     "uploadId",
                                     "partNumber",
                                     "security-token",
                                     "position",
                                     "img",
                                     "style",
                                     "styleName",
                                     "replication",
                                     "replicationProgress",
                                     "replicationLocation",
                                     "cname",
                                     "bucketInfo",
                                     "comp",
                                     "qos",
                                     "live",
                                     "status",
                                     "vod",
                                     "startTime",
                                     "endTime",
                                     "symlink",
                                     "x-oss-process",
                                     "response-content-type",
                                     "response-content-language",
                                     "response-expires",
                                     "response-cache-control",
                                     "response-content-disposition",
                                     "response-content-encoding"};
    return names;
}

// One query parameter: its decoded name and its values (none for a bare
// name), in first-seen order of names.
struct PresignParam {
    QString name;
    QStringList values;
};

QString presignDecodeComponent(QString s) {
    // Plus signs go first: "a+b%2Bc" becomes "a b+c". After percent-decoding, the real plus from
    // %2B would turn into a space as well.
    s.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(s.toUtf8());
}

// Values are grouped under their name, so "a=1&b&a=2" gives a with [1, 2] and b with no values.
// Empty pieces from "&&" are skipped. "b=" differs from "b": it holds one empty value, so the
// equals sign is written again later.
QList<PresignParam> presignParseQuery(const QString& raw) {
    QList<PresignParam> params;
    if (raw.isEmpty()) {
        return params;
    }
    for (const QString& piece : raw.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        // Only the first equals sign separates, so "k=a=b" has the value "a=b".
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        const QString name = presignDecodeComponent(eq < 0 ? piece : piece.left(eq));
        auto it = std::find_if(params.begin(), params.end(), [&](const PresignParam& p) { return p.name == name; });
        if (it == params.end()) {
            params.append({name, {}});
            // append() may move the list's storage, so the iterator is taken again.
            it = params.end() - 1;
        }
        if (eq >= 0) {
            it->values << presignDecodeComponent(piece.mid(eq + 1));
        }
    }
    return params;
}

// Works on UTF-8 bytes, so a character outside ASCII becomes several escapes: "é" gives %C3%A9. A
// space becomes a plus sign, the counterpart of presignDecodeComponent.
QString presignEncodeComponent(const QString& s) {
    QString out;
    for (const char c : s.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        const bool keep = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                          b == '.' || b == '_' || b == '~';
        if (keep) {
            out += QLatin1Char(static_cast<char>(b));
        } else if (b == ' ') {
            out += QLatin1Char('+');
        } else {
            // The first percent sign stays literal and %1 takes two hex digits, so a slash (0x2F)
            // gives "%2f" and then "%2F".
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return out;
}

}  // namespace

// Yields, for example, "/b/a.jpg?x-oss-process=p" for bucket b. The bucket is put in front of the
// URL's path, so it must not already be part of that path. Without signed parameters no question
// mark is added.
QString presignCanonicalResource(const QUrl& url, const QString& bucket) {
    QString resource = QLatin1Char('/') + bucket + url.path(QUrl::FullyEncoded);
    QList<PresignParam> subs;
    for (const PresignParam& p : presignParseQuery(url.query(QUrl::FullyEncoded))) {
        if (presignSubResources().contains(p.name)) {
            subs << p;
        }
    }
    if (subs.isEmpty()) {
        return resource;
    }
    // The order in the URL must not matter to the signature. Names are unique after parsing, so
    // the sort has one possible result; "style" comes before "styleName".
    std::sort(subs.begin(), subs.end(), [](const PresignParam& a, const PresignParam& b) { return a.name < b.name; });
    QStringList pieces;
    for (const PresignParam& p : subs) {
        // A repeated parameter is signed with its first value only, and an empty value is signed
        // as the bare name, so "acl" and "acl=" sign alike.
        const QString value = p.values.isEmpty() ? QString() : p.values.constFirst();
        pieces << (value.isEmpty() ? p.name : p.name + QLatin1Char('=') + value);
    }
    return resource + QLatin1Char('?') + pieces.join(QLatin1Char('&'));
}

QString presignStringToSign(qint64 expires, const QString& canonicalResource) {
    // The two empty lines stand for Content-MD5 and Content-Type, and the method is fixed, so the
    // signature fits a plain GET. Expires 1700003600 and "/b/a.jpg" give
    // "GET\n\n\n1700003600\n/b/a.jpg".
    return QStringLiteral("GET\n\n\n") + QString::number(expires) + QLatin1Char('\n') + canonicalResource;
}

// The 20-byte digest becomes 28 base64 characters, which can include "+", "/" and "=", so it has
// to be encoded before it goes into a query.
QByteArray presignSignature(const QString& secret, const QString& stringToSign) {
    return QMessageAuthenticationCode::hash(stringToSign.toUtf8(), secret.toUtf8(), QCryptographicHash::Sha1)
        .toBase64();
}

QString presignV1(const QString& url, const OssCredentials& credentials, qint64 nowSecs) {
    const QUrl u(url);
    // One hour in seconds: 1700000000 gives 1700003600. The same number is signed and sent as
    // Expires; a difference would invalidate the signature.
    const qint64 expires = nowSecs + 3600;
    const QString signature = QString::fromLatin1(presignSignature(
        credentials.accessKeySecret, presignStringToSign(expires, presignCanonicalResource(u, credentials.bucket))));
    // The three parameters are appended without looking for existing ones. candidateUrls keeps
    // signed URLs away from here, since isOssUrl rejects them.
    QList<PresignParam> params = presignParseQuery(u.query(QUrl::FullyEncoded));
    params.append({QStringLiteral("OSSAccessKeyId"), {credentials.accessKeyId}});
    params.append({QStringLiteral("Expires"), {QString::number(expires)}});
    params.append({QStringLiteral("Signature"), {signature}});
    QStringList pieces;
    for (const PresignParam& p : params) {
        if (p.values.isEmpty()) {
            pieces << presignEncodeComponent(p.name);
            continue;
        }
        for (const QString& v : p.values) {
            pieces << presignEncodeComponent(p.name) + QLatin1Char('=') + presignEncodeComponent(v);
        }
    }
    // The fragment is cut off here and put back at the end, because it has to follow the new
    // query.
    QString out = u.toString(QUrl::FullyEncoded | QUrl::RemoveQuery | QUrl::RemoveFragment);
    out += QLatin1Char('?') + pieces.join(QLatin1Char('&'));
    const QString fragment = u.fragment(QUrl::FullyEncoded);
    if (!fragment.isEmpty()) {
        out += QLatin1Char('#') + fragment;
    }
    return out;
}

std::optional<QString> signedUrlFor(const QString& url, const QString& endpoint,
                                    const std::optional<OssCredentials>& credentials, qint64 nowSecs) {
    if (endpoint.isEmpty()) {
        return std::nullopt;
    }
    // Rebasing comes before signing, because an endpoint's path prefix becomes part of the signed
    // path.
    const QString rebased = rebaseOnEndpoint(url, endpoint);
    if (!credentials) {
        return rebased;
    }
    return presignV1(rebased, *credentials, nowSecs);
}

}  // namespace qv
