/*
 * Holds one process-wide set of media functions and hands out copies of it, next to the upload
 * error texts and the thumbnail reader.
 */
#include "im/content/chat_media_hooks.h"

#include <QFile>

#include "core/logging/console_log_buffer.h"

namespace qv {

std::optional<ChatMediaHooks>& ChatMediaHooks::slot() {
    static std::optional<ChatMediaHooks> hooks;
    return hooks;
}

// With an unfilled slot every member of the copy is an empty std::function, which throws
// std::bad_function_call when called, so test a member before using it. Refilling the slot later
// does not change a copy already taken.
ChatMediaHooks ChatMediaHooks::current() { return slot().value_or(ChatMediaHooks{}); }

QString uploadErrorText(const QString& text) {
    if (text.contains(QLatin1String("exceeds limit")) || text.contains(QLatin1String("size"))) {
        return QStringLiteral("文件大小超过限制，请压缩后重新发送");
    }
    if (text.contains(QLatin1String("network")) || text.contains(QLatin1String("SocketException"))) {
        return QStringLiteral("网络连接失败，请检查网络后重试");
    }
    if (text.contains(QLatin1String("timeout"))) {
        return QStringLiteral("上传超时，请稍后重试");
    }
    return QStringLiteral("上传失败，请稍后重试");
}

std::optional<QByteArray> readThumbnailBytes(const std::optional<QString>& path) {
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        consoleLog(QStringLiteral("[MediaProcessingService] read thumbnail bytes failed: ") + file.errorString());
        return std::nullopt;
    }
    return file.readAll();
}

}  // namespace qv
