/*
 * Carries pictures between messages and QML in both directions: message content is packed into an
 * image source string, and such a string is later unpacked into a download, a decoded image and a
 * response. The packing at the end of the file and imageRequestOf near its start share one id
 * layout and must change together. A request comes in on the image reader's thread, hops to the
 * application's thread for the download coroutine, and its result is queued back to the response.
 * The same ids also resolve to local files, which the QR lookup builds on.
 */
#include "ui/media/media_image_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickTextureFactory>
#include <stdexcept>

#include "core/base/spawn.h"
#include "core/logging/im_logger.h"
#include "media/media_downloader.h"
#include "media/media_file_cache.h"
#include "media/media_file_types.h"
#include "media/media_transfer_service.h"
#include "media/oss_failback_image_cache.h"
#include "media/oss_url_rules.h"
#include "media/processing/qr_image_decoder.h"

namespace qv::ui {
namespace {

const QString kImageCat = QStringLiteral("IM_MEDIA");

// Absent, not a string and empty all come out as nullopt, so callers can chain fallbacks without
// testing for "" themselves.
std::optional<QString> imageText(const QVariantMap& m, const char* key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    if (v.typeId() != QMetaType::QString || v.toString().isEmpty()) {
        return std::nullopt;
    }
    return v.toString();
}

// The payload sits in a URL path, so it uses the alphabet without "+" and "/" and drops the "="
// padding: the bytes FB FF become "-_8" where plain Base64 gives "+/8=".
QString imageEncode(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray imageDecode(const QString& text) {
    return QByteArray::fromBase64(text.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// What a provider id names: "plain/<url>" or "enc/<t|f>/<request>".
struct MediaImageRequest {
    // None stays for an id of neither form; callers must answer it with an error rather than start
    // a download.
    enum Kind { None, Plain, Encrypted } kind = None;
    QString url;
    QVariantMap descriptor;
    QString ext;
    bool thumb = false;
};

MediaImageRequest imageRequestOf(const QString& id) {
    MediaImageRequest r;
    // Both prefixes are 6 characters long: "plain/" is followed by the payload at 6, and in
    // "enc/t/..." the size letter is at 4 and the payload again at 6.
    if (id.startsWith(QLatin1String("plain/"))) {
        r.kind = MediaImageRequest::Plain;
        r.url = QString::fromUtf8(imageDecode(id.mid(6)));
    } else if (id.startsWith(QLatin1String("enc/")) && id.size() > 6) {
        r.kind = MediaImageRequest::Encrypted;
        r.thumb = id.at(4) == QLatin1Char('t');
        // A payload that is not a JSON object gives an empty descriptor and extension; the kind
        // remains Encrypted, so it is left to the downloader to turn it down.
        const QJsonObject request = QJsonDocument::fromJson(imageDecode(id.mid(6))).object();
        r.descriptor = request.value(QStringLiteral("d")).toObject().toVariantMap();
        r.ext = request.value(QStringLiteral("x")).toString();
    }
    return r;
}

QString imageSourcePrefix() {
    return QStringLiteral("image://%1/").arg(QLatin1String(MediaImageProvider::kProviderId));
}

class MediaImageResponse : public QQuickImageResponse {
public:
    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }
    // Image and error are stored before the signal, because Qt Quick reads textureFactory() and
    // errorString() in answer to it.
    void finish(const QImage& image, const QString& error) {
        image_ = image;
        error_ = error;
        Q_EMIT finished();
    }

private:
    QImage image_;
    QString error_;
};

// Decodes a picture file at the size asked for, under the allocation limit.
QImage imageDecodeFile(const QString& path, const QSize& requested, QString* error) {
    QImageReader reader(path);
    // Applies the orientation stored in the file, so that a photo taken with the camera turned is
    // shown upright.
    reader.setAutoTransform(true);
    // The limit is a static setting of QImageReader: it holds for every reader in the process from
    // here on, not just this one.
    QImageReader::setAllocationLimit(MediaImageProvider::kAllocationLimitMb);
    // Scales only when both requested sides are above zero and the format tells its size before
    // decoding; otherwise the picture is read at full size. The result fits inside the request:
    // 4000x3000 asked for at 200x200 is read as 200x150. A small picture is enlarged the same way,
    // 100x50 at 400x400 giving 400x200.
    if (requested.isValid() && !requested.isEmpty() && reader.size().isValid()) {
        reader.setScaledSize(reader.size().scaled(requested, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        *error = reader.errorString();
    }
    return image;
}

// Hands the result to the response in the image reader's thread; a
// response that is gone by then takes nothing.
void imageDeliver(const QPointer<MediaImageResponse>& response, const QImage& image, const QString& error) {
    if (MediaImageResponse* r = response.data()) {
        QMetaObject::invokeMethod(
            r, [r, image, error] { r->finish(image, error); }, Qt::QueuedConnection);
    }
}

// The arguments are taken by value because the coroutine is still using them after
// requestImageResponse's queued call has returned.
QCoro::Task<void> runPlain(OssFailbackImageCache* cache, QPointer<MediaImageResponse> response, QString url,
                           QSize requested) {
    QString path;
    QString error;
    try {
        auto get = cache->file(url);
        path = co_await std::move(get);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    QImage image;
    // After a failed download the path is still empty, so the decoder is skipped and the
    // download's error text reaches the response unchanged.
    if (!path.isEmpty()) {
        image = imageDecodeFile(path, requested, &error);
    }
    imageDeliver(response, image, error);
}

// There are two ways to end without a file, an exception or an empty answer, and both must still
// deliver, or the view would wait on the response for good.
QCoro::Task<void> runEncrypted(MediaDownloader* downloader, QPointer<MediaImageResponse> response,
                               QVariantMap descriptor, QString ext, bool isThumb, QSize requested) {
    const QString mediaId = descriptor.value(QStringLiteral("mediaId")).toString();
    ImLogger::instance().debug(kImageCat, QStringLiteral("image widget decrypt start"),
                               {{"mediaId", mediaId}, {"isThumb", isThumb}});
    QElapsedTimer stopwatch;
    stopwatch.start();
    std::optional<QString> file;
    QString error;
    try {
        auto download = downloader->resolveAndDownload(descriptor, ext, isThumb);
        file = co_await std::move(download);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        ImLogger::instance().error(
            kImageCat, QStringLiteral("image widget decrypt error"),
            {{"mediaId", mediaId}, {"isThumb", isThumb}, {"totalMs", stopwatch.elapsed()}, {"error", error}});
    }
    if (!file) {
        // A text here came from the catch above, which has logged it; without one the downloader
        // simply had no file, so this case gets its own log entry and error.
        if (error.isEmpty()) {
            ImLogger::instance().warn(kImageCat, QStringLiteral("image widget decrypt returned null"),
                                      {{"mediaId", mediaId}, {"isThumb", isThumb}, {"totalMs", stopwatch.elapsed()}});
            error = QStringLiteral("decrypt failed");
        }
        imageDeliver(response, {}, error);
        co_return;
    }
    // Written before decoding: it vouches for the file, not for a readable picture, and totalMs
    // covers the download alone. A decoding error goes to the response only.
    ImLogger::instance().info(kImageCat, QStringLiteral("image widget decrypt success"),
                              {{"mediaId", mediaId},
                               {"isThumb", isThumb},
                               {"totalMs", stopwatch.elapsed()},
                               {"fileSize", QFileInfo(*file).size()}});
    const QImage image = imageDecodeFile(*file, requested, &error);
    imageDeliver(response, image, error);
}

}  // namespace

// The prefix ends in a slash, so a provider whose name merely begins with this one's does not
// match.
bool isMediaImageSource(const QString& source) { return source.startsWith(imageSourcePrefix()); }

// Being a coroutine, it raises its errors where the task is awaited, not at the call.
QCoro::Task<QString> mediaImageSourceFile(QString source, MediaDownloader* downloader, OssFailbackImageCache* cache) {
    const MediaImageRequest request =
        isMediaImageSource(source) ? imageRequestOf(source.mid(imageSourcePrefix().size())) : MediaImageRequest{};
    QString path;
    if (request.kind == MediaImageRequest::Plain) {
        auto get = (cache ? cache : &OssFailbackImageCache::instance())->file(request.url);
        path = co_await std::move(get);
    } else if (request.kind == MediaImageRequest::Encrypted) {
        auto download = (downloader ? downloader : &MediaDownloader::instance())
                            ->resolveAndDownload(request.descriptor, request.ext, request.thumb);
        const std::optional<QString> file = co_await std::move(download);
        path = file.value_or(QString());
    } else {
        throw std::runtime_error("not a picture source of this client");
    }
    // Catches an empty answer from either source as well as a path with no regular file behind it,
    // so a caller that gets a path can go on to open it.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        throw std::runtime_error("the picture could not be loaded");
    }
    co_return path;
}

// The provider's own sources are tested first, then web addresses. A failed download is answered
// like a picture without a code: nullopt, with no reason given.
QCoro::Task<std::optional<QString>> decodeQrFromImageUrl(QString url) {
    QString file;
    try {
        if (isMediaImageSource(url)) {
            auto resolve = mediaImageSourceFile(url, nullptr, nullptr);
            file = co_await std::move(resolve);
        } else if (isHttpMediaSource(url)) {
            auto get = getCachedMediaFile(url);
            file = co_await std::move(get);
        } else {
            co_return std::nullopt;  // a local path named by a message is not read
        }
    } catch (...) {
        co_return std::nullopt;
    }
    auto decode = decodeQrFromImageFile(file);
    const std::optional<QString> text = co_await std::move(decode);
    co_return text;
}

QQuickImageResponse* MediaImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
    // Called in the image reader's thread: the downloads run on the UI
    // thread, where the network clients and the caches live.
    auto* response = new MediaImageResponse();
    // The response may be gone before the queued call runs; the QPointer turns null then, and
    // imageDeliver drops the result.
    QPointer<MediaImageResponse> guard = response;
    // Copied into locals so that the queued call does not reach back into the provider through
    // this. The objects they point to must outlive the requests.
    MediaDownloader* downloader = downloader_;
    OssFailbackImageCache* cache = cache_;
    QCoreApplication* app = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        app,
        [guard, id, requestedSize, downloader, cache] {
            const MediaImageRequest request = imageRequestOf(id);
            if (request.kind == MediaImageRequest::Plain) {
                spawn(runPlain(cache ? cache : &OssFailbackImageCache::instance(), guard, request.url, requestedSize),
                      QStringLiteral("image provider"));
            } else if (request.kind == MediaImageRequest::Encrypted) {
                spawn(runEncrypted(downloader ? downloader : &MediaDownloader::instance(), guard, request.descriptor,
                                   request.ext, request.thumb, requestedSize),
                      QStringLiteral("image provider"));
            } else {
                // An unknown id must finish its response too: the view has already been handed it
                // and waits for finished().
                imageDeliver(guard, {}, QStringLiteral("no url"));
            }
        },
        Qt::QueuedConnection);
    return response;
}

void registerMediaImageProvider(QQmlEngine& engine, MediaDownloader* downloader, OssFailbackImageCache* cache) {
    engine.addImageProvider(QString::fromLatin1(MediaImageProvider::kProviderId),
                            new MediaImageProvider(downloader, cache));
}

QVariantMap MediaImageSources::encryptedDescriptorOf(const QVariantMap& media) {
    const QVariant v = media.value(QStringLiteral("encrypted"));
    if (v.typeId() == QMetaType::QVariantMap) {
        return v.toMap();
    }
    // Content built from JSON may hold the object unconverted. Other types, such as a string or
    // null, fall through to the empty map, which sourceFor takes to mean a plain picture.
    if (v.canConvert<QVariantMap>() && v.typeId() == QMetaType::QJsonObject) {
        return v.toMap();
    }
    return {};
}

// For extension and type, the message's own field goes before the descriptor's: a thumbExt of
// "png" in the media hides one of "webp" in the descriptor. The thumbnail branch reads only thumb
// fields for these, but borrows the full picture's URL when there is no thumbnailUrl.
QString MediaImageSources::extensionHint(const QVariantMap& media, const QVariantMap& d, bool isThumbnail) {
    if (isThumbnail) {
        const auto url = imageText(media, "thumbnailUrl") ? imageText(media, "thumbnailUrl") : imageText(media, "url");
        const auto ext = imageText(media, "thumbExt") ? imageText(media, "thumbExt") : imageText(d, "thumbExt");
        const auto mime = imageText(media, "thumbMime") ? imageText(media, "thumbMime") : imageText(d, "thumbMime");
        return resolveMediaExtension(QStringLiteral("jpg"), ext, mime, url);
    }
    const auto ext = imageText(media, "ext") ? imageText(media, "ext") : imageText(d, "ext");
    const auto mime = imageText(media, "mime") ? imageText(media, "mime") : imageText(d, "mime");
    return resolveMediaExtension(QStringLiteral("jpg"), ext, mime, imageText(media, "url"));
}

QString MediaImageSources::thumbnailSource(const QString& url) {
    if (url.trimmed().isEmpty()) {
        return {};
    }
    // The address already names the thumbnail, so it goes in as the ordinary url with isThumbnail
    // false. Trimming above serves the blank test only; the address is passed on as given.
    return sourceFor({{QStringLiteral("url"), ossThumbnailUrl(url)}}, false);
}

QString MediaImageSources::sourceFor(const QVariantMap& media, bool isThumbnail) {
    const QString base = QStringLiteral("image://") + QLatin1String(MediaImageProvider::kProviderId);
    const QVariantMap descriptor = encryptedDescriptorOf(media);
    // A descriptor wins over any URL in the same content.
    if (!descriptor.isEmpty()) {
        // The keys "d" and "x" are the ones imageRequestOf reads. QJsonObject keeps its keys
        // sorted, so equal content gives an equal source and Qt Quick can reuse the picture it has
        // cached.
        const QJsonObject request{{QStringLiteral("d"), QJsonObject::fromVariantMap(descriptor)},
                                  {QStringLiteral("x"), extensionHint(media, descriptor, isThumbnail)}};
        return base + QStringLiteral("/enc/") + (isThumbnail ? QLatin1Char('t') : QLatin1Char('f')) + QLatin1Char('/') +
               imageEncode(QJsonDocument(request).toJson(QJsonDocument::Compact));
    }
    // A plain id carries no size letter, so the choice is made here: a thumbnail without its own
    // thumbnailUrl is shown from the full picture's url.
    std::optional<QString> url = isThumbnail ? imageText(media, "thumbnailUrl") : std::nullopt;
    if (!url) {
        url = imageText(media, "url");
    }
    if (!url) {
        return {};
    }
    return base + QStringLiteral("/plain/") + imageEncode(url->toUtf8());
}

}  // namespace qv::ui
