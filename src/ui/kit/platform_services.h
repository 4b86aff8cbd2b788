#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::ui {

struct AppVersionInfo {
    QString packageName;
    QString version;
    QString buildNumber;
};

// How screens reach the desktop: a further instance, the external browser,
// the shell's file opening, the clipboard and the program's version. A fresh
// record on every current(); it holds no state, so a replaced platform
// facility needs no re-registration.
struct PlatformServices {
    // Starts the running executable again, detached, without arguments;
    // throws when it cannot be started.
    std::function<QCoro::Task<void>()> launchNewInstance;
    std::function<QCoro::Task<bool>(QString uri)> openUrlExternally;
    std::function<QCoro::Task<AppVersionInfo>()> getAppVersionInfo;
    // The path is handed over as one whole argument; no command interpreter
    // sees it. The type is not used on the desktop.
    std::function<QCoro::Task<bool>(QString path, std::optional<QString> mimeType)> openFileWithShell;
    std::function<QCoro::Task<void>(QString text)> copyText;
    std::function<QCoro::Task<std::optional<QString>>()> readClipboardText;
    std::function<QCoro::Task<QStringList>()> readClipboardFiles;
    // PNG bytes of the clipboard's image.
    std::function<QCoro::Task<std::optional<QByteArray>>()> readClipboardImage;
    std::function<QCoro::Task<void>(std::optional<QByteArray> bytes)> writeClipboardImage;

    static PlatformServices current();
};

}  // namespace qv::ui
