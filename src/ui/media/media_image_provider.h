#pragma once

#include <QObject>
#include <QQuickAsyncImageProvider>
#include <qcoro/qcorotask.h>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <QtQml/qqmlregistration.h>

namespace qv {
class MediaDownloader;
class OssFailbackImageCache;
}  // namespace qv

class QQmlEngine;

namespace qv::ui {

// Pictures for the views: "image://qvmedia/plain/<url>" through the shared
// image cache (storage candidates), "image://qvmedia/enc/<t|f>/<descriptor>"
// through the media downloader (deciphered file). Decoded at the requested
// size, under an allocation limit. The engine registers it as "qvmedia".
class MediaImageProvider : public QQuickAsyncImageProvider {
public:
    // Null: the process-wide downloader and image cache.
    explicit MediaImageProvider(MediaDownloader* downloader = nullptr, OssFailbackImageCache* cache = nullptr)
        : downloader_(downloader), cache_(cache) {}

    static constexpr const char* kProviderId = "qvmedia";
    // Pictures above this many megabytes of decoded pixels are refused.
    static constexpr int kAllocationLimitMb = 256;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    MediaDownloader* downloader_;
    OssFailbackImageCache* cache_;
};

// Registers the provider on an engine under kProviderId, over the given
// downloader and cache (null: the process-wide ones). The engine owns it.
void registerMediaImageProvider(QQmlEngine& engine, MediaDownloader* downloader = nullptr,
                                OssFailbackImageCache* cache = nullptr);

// Whether a picture source is one of this provider's ("image://qvmedia/...").
bool isMediaImageSource(const QString& source);
// The local file behind one of this provider's picture sources: the cached
// copy of a plain picture, the deciphered file of an enciphered one. Raises
// when there is none. Null: the process-wide downloader and image cache.
QCoro::Task<QString> mediaImageSourceFile(QString source, MediaDownloader* downloader = nullptr,
                                          OssFailbackImageCache* cache = nullptr);
// The text of the QR code in the picture a viewer shows: a web address
// through the media file store, a chat's picture through this provider's
// file; none for anything else (a local path named by a message is never
// read) or a picture without a code.
QCoro::Task<std::optional<QString>> decodeQrFromImageUrl(QString url);

// Builds the picture source of a message's media content for QML.
class MediaImageSources : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // "" when the content names no picture (the view shows "no url").
    Q_INVOKABLE static QString sourceFor(const QVariantMap& media, bool isThumbnail);
    // The square thumbnail (100 px) of a picture URL, as shown for avatars;
    // "" for an empty URL.
    Q_INVOKABLE static QString thumbnailSource(const QString& url);
    // The descriptor of enciphered content, or an empty map.
    Q_INVOKABLE static QVariantMap encryptedDescriptorOf(const QVariantMap& media);
    // The extension the deciphered file is asked for.
    static QString extensionHint(const QVariantMap& media, const QVariantMap& descriptor, bool isThumbnail);
};

}  // namespace qv::ui
