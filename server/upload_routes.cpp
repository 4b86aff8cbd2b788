// The upload endpoint: multipart form data with a "file" part, a "category"
// field and any extra fields. A file becomes an object of the server's
// object storage under a key the server makes (kept with the state when
// there is one); the client's file name never becomes a path or a key.

#include "upload_routes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "account_store.h"
#include "bucket_put_server.h"
#include "local_server.h"
#include "media_store.h"
#include "routes.h"

namespace qv::server {
namespace {

// Finds the boundary in a Content-Type value. An empty result stands for a wrong type as well as a
// missing boundary, and parseMultipart refuses both.
QByteArray boundaryOf(const QByteArray& contentType) {
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data")) {
        return {};
    }
    for (const QByteArray& piece : contentType.split(';')) {
        const QByteArray p = piece.trimmed();
        // Only a lower-cased copy is compared. The value itself keeps its case, because
        // parseMultipart looks for it in the body byte for byte.
        if (p.toLower().startsWith("boundary=")) {
            QByteArray value = p.mid(9);
            // The quotes belong to the header syntax and do not appear in the body's delimiter
            // lines: boundary="abc" has to give abc.
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
                value = value.mid(1, value.size() - 2);
            }
            return value;
        }
    }
    return {};
}

// name="x"; filename="y" from a Content-Disposition value. A quoted value
// may hold a semicolon; the quote and line breaks come percent-encoded, as
// clients send them, and are decoded back.
QString dispositionParam(const QByteArray& disposition, const QByteArray& key) {
    QList<QByteArray> pieces;
    QByteArray current;
    bool quoted = false;
    for (const char c : disposition) {
        if (c == '"') {
            // The quote only flips the state here and is still appended below, so the surrounding
            // pair can be recognised and removed once the pieces are split.
            quoted = !quoted;
        }
        if (c == ';' && !quoted) {
            pieces.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last parameter has no semicolon after it, so it is still in current when the loop ends.
    pieces.append(current);
    for (const QByteArray& piece : pieces) {
        const QByteArray p = piece.trimmed();
        const int eq = p.indexOf('=');
        // Skips pieces without a name and value, such as the leading "form-data". The whole name
        // is compared, so "name" does not match "filename"; key must be given in lower case.
        if (eq <= 0 || p.left(eq).trimmed().toLower() != key) {
            continue;
        }
        QByteArray value = p.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        // Decoding comes after the outer quotes are removed, so a decoded quote at the end of a
        // name is not taken for the closing one: "a%22" in quotes becomes a followed by one quote.
        // Other percent sequences stay as they are.
        value.replace("%22", "\"").replace("%0D", "\r").replace("%0A", "\n");
        return QString::fromUtf8(value);
    }
    return {};
}

}  // namespace

// Walks the body from delimiter to delimiter and cuts out one part between each pair. A break in
// the structure gives up the whole body, so callers get the full list or nothing, not the parts
// read so far.
std::optional<QList<FormPart>> parseMultipart(const QByteArray& contentType, const QByteArray& body) {
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray delimiter = "--" + boundary;
    // Anything before the first delimiter is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) {
        return std::nullopt;
    }
    QList<FormPart> parts;
    // At the top of each round pos stands on the first dash of a delimiter. With boundary abc the
    // delimiter "--abc" is 5 bytes, so from 0 pos moves to 5, and past the line break to 7, where
    // the part's headers begin.
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") {
            return parts;  // the closing delimiter
        }
        if (body.mid(pos, 2) != "\r\n") {
            return std::nullopt;
        }
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0) {
            return std::nullopt;
        }
        FormPart part;
        // Splitting at the line feed leaves a carriage return on each line, which the trim
        // removes.
        for (const QByteArray& line : body.mid(pos, headersEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const int colon = l.indexOf(':');
            if (colon > 0 && l.left(colon).trimmed().toLower() == "content-disposition") {
                const QByteArray value = l.mid(colon + 1);
                part.name = dispositionParam(value, "name");
                part.fileName = dispositionParam(value, "filename");
            }
        }
        // The 4 is the length of the blank-line sequence that ends the headers.
        const qsizetype dataStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data. A file that
        // ends in its own line break therefore keeps it, and an empty part is found with next
        // equal to dataStart.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0) {
            return std::nullopt;
        }
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(std::move(part));
        // Steps over that line break so that pos is on the dashes again, as the loop expects.
        pos = next + 2;
    }
}

void registerUploadRoutes(LocalServer& server) {
    // The handlers hold this pointer beyond the call, so the server must outlive them.
    LocalServer* owner = &server;
    // Pre-signed PUT targets in the primary and the fallback bucket (and the
    // thumbnail's when one is announced); the PUTs go to BucketPutServer and
    // carry no account header, the URL is the authorisation.
    server.addRoute(
        "POST", QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/upload/direct/presign"),
        [owner](const ServerRequest& request) {
            if (!owner->accounts().userForToken(request.bearerToken())) {
                return ServerResponse::error(401, QStringLiteral("登录已过期，请重新登录"),
                                             QStringLiteral("UNAUTHORIZED"));
            }
            // A body that is not a JSON object reads as an empty one, which leads to the folder
            // "misc", no extension and no thumbnail.
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            QString folder = body.value(QStringLiteral("category")).toString();
            QString extension = body.value(QStringLiteral("extension")).toString();
            // Drops slashes, dots and spaces, so the folder stays one segment of the key: "../a b"
            // becomes "ab". Letters outside ASCII are kept, since isLetterOrNumber follows
            // Unicode.
            const auto safe = [](const QString& text) {
                QString out;
                for (const QChar ch : text) {
                    if (ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('-')) {
                        out.append(ch);
                    }
                }
                return out;
            };
            folder = safe(folder).isEmpty() ? QStringLiteral("misc") : safe(folder);
            // A leading dot is dropped too, so ".jpg" and "jpg" both end the key in a single
            // ".jpg".
            extension = safe(extension);
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QString key =
                folder + QLatin1Char('/') + id + (extension.isEmpty() ? QString() : QLatin1Char('.') + extension);
            // Each bucket gets a PUT address and a file address for the same key, so the client
            // can switch to the fallback without asking again.
            const BucketPutServer& puts = owner->bucketPuts();
            const QString oss = owner->origin() + QLatin1String(MediaStore::kBucketPath);
            QJsonObject data{
                {QStringLiteral("putUrl"), puts.putUrl(QStringLiteral("primary"), key)},
                {QStringLiteral("fileUrl"), oss + QStringLiteral("primary/") + key},
                {QStringLiteral("failbackPutUrl"), puts.putUrl(QStringLiteral("fallback"), key)},
                {QStringLiteral("failbackFileUrl"), oss + QStringLiteral("fallback/") + key},
                {QStringLiteral("ossKey"), key},
            };
            if (body.value(QStringLiteral("hasThumb")).toBool()) {
                // Shares the id of the main file, so the two keys can be matched, and ends in
                // "_thumb.jpg" whatever the main extension is.
                const QString thumb = folder + QLatin1Char('/') + id + QStringLiteral("_thumb.jpg");
                data.insert(QStringLiteral("thumbnailPutUrl"), puts.putUrl(QStringLiteral("primary"), thumb));
                data.insert(QStringLiteral("thumbnailUrl"), oss + QStringLiteral("primary/") + thumb);
                data.insert(QStringLiteral("failbackThumbnailPutUrl"), puts.putUrl(QStringLiteral("fallback"), thumb));
                data.insert(QStringLiteral("failbackThumbnailUrl"), oss + QStringLiteral("fallback/") + thumb);
            }
            return ServerResponse::ok(data);
        });
    server.addRoute(
        "POST", QString::fromLatin1(LocalServer::kApiBasePath) + QStringLiteral("/api/upload"),
        [owner](const ServerRequest& request) {
            const std::optional<QList<FormPart>> parts = parseMultipart(request.header("Content-Type"), request.body);
            if (!parts) {
                return ServerResponse::error(400, QStringLiteral("请求格式错误"), QStringLiteral("BAD_REQUEST"));
            }
            StoredUpload upload;
            bool hasFile = false;
            for (const FormPart& part : *parts) {
                // A "file" part without a file name falls through to the last branch and is stored
                // as a plain text field. When several files are sent, the last one replaces those
                // before it.
                if (part.name == QLatin1String("file") && !part.fileName.isEmpty()) {
                    hasFile = true;
                    upload.fileName = part.fileName;
                    upload.data = part.data;
                } else if (part.name == QLatin1String("category")) {
                    upload.category = QString::fromUtf8(part.data);
                } else {
                    // A repeated field name keeps its last value, because QMap::insert replaces.
                    upload.fields.insert(part.name, QString::fromUtf8(part.data));
                }
            }
            // Tests the flag and not the data, so a file of zero bytes is accepted.
            if (!hasFile) {
                return ServerResponse::error(400, QStringLiteral("缺少文件"), QStringLiteral("BAD_REQUEST"));
            }
            const QString token = request.bearerToken();
            // The token is optional here, unlike in presign: without one, or with one that matches
            // no user, userId stays 0 and the upload goes on.
            if (!token.isEmpty()) {
                if (std::optional<UserRecord> user = owner->accounts().userForToken(token)) {
                    upload.userId = user->id;
                }
            }
            // The category names the object's bucket, so only
            // letters, digits, "_" and "-" of it are kept.
            QString category;
            // "../chat room" becomes "chatroom". upload.category keeps the text as the client sent
            // it; only the filtered copy goes into the key and the URL.
            for (const QChar ch : upload.category) {
                if (ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('-')) {
                    category.append(ch);
                }
            }
            if (category.isEmpty()) category = QStringLiteral("misc");
            const QString objectId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            // Built from the same category and id that putObject receives below, so the key and
            // the URL name the stored object. The client's extension is not carried over.
            upload.objectKey = category + QLatin1Char('/') + objectId;
            const QString url = owner->origin() + QLatin1String(MediaStore::kBucketPath) + upload.objectKey;
            const qint64 size = upload.data.size();
            // Served at its URL, and kept with the state when there is one.
            owner->media().putObject(category, objectId, upload.data);
            // Key and size are copied out first because the move on the next line hands the upload
            // over, and its members must not be read after that.
            const QString key = upload.objectKey;
            owner->storeUpload(std::move(upload));
            return ServerResponse::ok(QJsonObject{
                {QStringLiteral("url"), url}, {QStringLiteral("objectKey"), key}, {QStringLiteral("fileSize"), size}});
        });
}

}  // namespace qv::server
