#include "im/content/chat_media_hooks.h"

#include <QFile>

#include "core/logging/console_log_buffer.h"

namespace qv {

std::optional<ChatMediaHooks>& ChatMediaHooks::slot() {
    static std::optional<ChatMediaHooks> hooks;
    return hooks;
}

ChatMediaHooks ChatMediaHooks::current() {
    return slot().value_or(ChatMediaHooks{});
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
