/*
 * Implements the clipboard, desktop shell and version classes on top of Qt and the platform layer.
 * Their methods, at the end, only forward to the coroutines in the unnamed namespace. Those take
 * their arguments by value, so the coroutine owns them even if it is suspended. Text or an image
 * that the clipboard lacks is reported as nullopt, missing files as an empty list.
 */
#include "ui/kit/desktop_platform.h"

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

// Made outside any engine: the system's handler.
QCoro::Task<bool> openUrl(QString uri) {
    // Covers both the call and the wait, so a failure at either point reaches the caller as false,
    // not as an exception.
    try {
        auto opening = openExternalUrl(uri, std::make_shared<DesktopUrlOpener>());
        co_return co_await std::move(opening);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<AppVersionInfo> versionInfo() {
    AppVersionInfo info;
    // Without a version the three fields keep their defaults, and the caller still gets a result.
    if (const auto v = platform::Platform::instance().executable().version()) {
        info.packageName = QString::fromStdString(v->appId);
        info.version = QString::fromStdString(v->version);
        info.buildNumber = QString::fromStdString(v->build);
    }
    co_return info;
}

// The MIME type is ignored: the system picks the application from the file itself. True means that
// the request was accepted, not that the file was shown.
QCoro::Task<bool> openFile(QString path, std::optional<QString>) {
    if (path.isEmpty()) {
        co_return false;
    }
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QCoro::Task<void> copyToClipboard(QString text) {
    QGuiApplication::clipboard()->setText(text);
    co_return;
}

QCoro::Task<std::optional<QString>> readClipboardText() {
    // The clipboard owns this object and can replace it when its content changes, so it is read at
    // once and not kept.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) {
        co_return std::nullopt;
    }
    co_return data->text();
}

QCoro::Task<QStringList> readClipboardFiles() {
    QStringList paths;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            // Copied links can be web addresses, which have no path: a file URL together with an
            // https one yields a single entry.
            if (url.isLocalFile()) {
                paths.append(url.toLocalFile());
            }
        }
    }
    co_return paths;
}

QCoro::Task<std::optional<QByteArray>> readClipboardImage() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage()) {
        co_return std::nullopt;
    }
    const QImage image = qvariant_cast<QImage>(data->imageData());
    // hasImage() only says that image data is offered; the conversion to QImage can still come
    // back null.
    if (image.isNull()) {
        co_return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless and keeps transparency. The buffer writes straight into bytes.
    image.save(&buffer, "PNG");
    co_return bytes;
}

QCoro::Task<void> writeClipboardImage(std::optional<QByteArray> bytes) {
    // Nothing to write leaves the clipboard as it was and does not clear it.
    if (!bytes || bytes->isEmpty()) {
        co_return;
    }
    QImage image;
    // Bytes that do not decode as an image also leave the old content in place, and the caller is
    // not told.
    if (image.loadFromData(*bytes)) {
        QGuiApplication::clipboard()->setImage(image);
    }
}

}  // namespace

QCoro::Task<void> SystemClipboard::copyText(QString text) { return copyToClipboard(std::move(text)); }

QCoro::Task<std::optional<QString>> SystemClipboard::readText() { return readClipboardText(); }

QCoro::Task<QStringList> SystemClipboard::readFiles() { return readClipboardFiles(); }

QCoro::Task<std::optional<QByteArray>> SystemClipboard::readImage() { return readClipboardImage(); }

QCoro::Task<void> SystemClipboard::writeImage(std::optional<QByteArray> bytes) {
    return writeClipboardImage(std::move(bytes));
}

QCoro::Task<void> SystemDesktopShell::launchNewInstance() { return launchInstance(); }

QCoro::Task<bool> SystemDesktopShell::openUrlExternally(QString uri) { return openUrl(std::move(uri)); }

QCoro::Task<bool> SystemDesktopShell::openFileWithShell(QString path, std::optional<QString> mimeType) {
    return openFile(std::move(path), std::move(mimeType));
}

QCoro::Task<AppVersionInfo> ExecutableAppVersion::read() { return versionInfo(); }

}  // namespace qv::ui
