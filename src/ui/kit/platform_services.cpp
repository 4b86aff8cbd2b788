/*
 * Supplies the desktop implementations behind PlatformServices: current() puts one coroutine of
 * this code into each slot it fills. The clipboard ones go through QGuiApplication, so the
 * application object must exist before they are called. Only openUrl awaits anything; the others
 * do their work without suspending. Where a result is returned, failure shows in it as false,
 * none, an empty list or default fields.
 */
#include "ui/kit/platform_services.h"

#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "core/base/debug_console.h"
#include "core/logging/im_logger.h"
#include "platform/platform.h"
#include "ui/kit/external_url.h"

namespace qv::ui {
namespace {

QCoro::Task<void> launchInstance() {
    auto& platform = platform::Platform::instance();
    consoleLog(QStringLiteral("[MultiInstance] launch: ") +
               QString::fromStdString(platform.executable().executablePath()));
    platform.launcher().launchInstance();
    co_return;
}

QCoro::Task<bool> openUrl(QString uri) {
    try {
        // The call and the await are both inside the try, so an exception from either becomes
        // false.
        auto opening = openExternalUrl(uri);
        co_return co_await std::move(opening);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<AppVersionInfo> versionInfo() {
    AppVersionInfo info;
    // Without a version to read, the fields of info keep their defaults.
    if (const auto v = platform::Platform::instance().executable().version()) {
        info.packageName = QString::fromStdString(v->appId);
        info.version = QString::fromStdString(v->version);
        info.buildNumber = QString::fromStdString(v->build);
    }
    co_return info;
}

// The type is ignored; the desktop chooses the application itself.
QCoro::Task<bool> openFile(QString path, std::optional<QString>) {
    if (path.isEmpty()) {
        co_return false;
    }
    // fromLocalFile keeps characters such as # in a path from being read as parts of a URL.
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QCoro::Task<void> copyToClipboard(QString text) {
    QGuiApplication::clipboard()->setText(text);
    co_return;
}

QCoro::Task<std::optional<QString>> readText() {
    // The clipboard owns this object and may replace it when its contents change, so it is read
    // without a co_await in between.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
        co_return std::nullopt;
    }
    co_return data->text();
}

QCoro::Task<QStringList> readFiles() {
    QStringList paths;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            // Web links copied as URLs are skipped, so the list can be empty although URLs were
            // present.
            if (url.isLocalFile()) {
                paths.append(url.toLocalFile());
            }
        }
    }
    co_return paths;
}

QCoro::Task<std::optional<QByteArray>> readImage() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) {
        co_return std::nullopt;
    }
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) {
        co_return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The picture is encoded anew, so callers get PNG bytes whatever format was copied.
    image.save(&buffer, "PNG");
    co_return bytes;
}

QCoro::Task<void> writeImage(std::optional<QByteArray> bytes) {
    if (!bytes || bytes->isEmpty()) {
        co_return;
    }
    QImage image;
    // Bytes that do not decode as an image leave the clipboard as it was.
    if (image.loadFromData(*bytes)) {
        QGuiApplication::clipboard()->setImage(image);
    }
}

}  // namespace

PlatformServices PlatformServices::current() {
    PlatformServices services;
    services.launchNewInstance = launchInstance;
    services.openUrlExternally = openUrl;
    services.getAppVersionInfo = versionInfo;
    services.openFileWithShell = openFile;
    services.copyText = copyToClipboard;
    services.readClipboardText = readText;
    services.readClipboardFiles = readFiles;
    services.readClipboardImage = readImage;
    services.writeClipboardImage = writeImage;
    return services;
}

}  // namespace qv::ui
