#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::ui {

struct AppVersionInfo {
    QString packageName;
    QString version;
    QString buildNumber;
};

// The desktop's clipboard. PNG bytes are the form of its image.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual QCoro::Task<void> copyText(QString text) = 0;
    virtual QCoro::Task<std::optional<QString>> readText() = 0;
    virtual QCoro::Task<QStringList> readFiles() = 0;
    virtual QCoro::Task<std::optional<QByteArray>> readImage() = 0;
    virtual QCoro::Task<void> writeImage(std::optional<QByteArray> bytes) = 0;
};

// What the desktop starts for the client: a further instance, the external
// browser, a file's default application.
class DesktopShell {
public:
    virtual ~DesktopShell() = default;
    // Starts the running executable again, detached, without arguments;
    // throws when it cannot be started.
    virtual QCoro::Task<void> launchNewInstance() = 0;
    virtual QCoro::Task<bool> openUrlExternally(QString uri) = 0;
    // The path is handed over as one whole argument; no command interpreter
    // sees it. The type is not used on the desktop.
    virtual QCoro::Task<bool> openFileWithShell(QString path, std::optional<QString> mimeType) = 0;
};

// The running program's version.
class AppVersion {
public:
    virtual ~AppVersion() = default;
    virtual QCoro::Task<AppVersionInfo> read() = 0;
};

// The process's own: the application's clipboard, the platform's launcher
// and the desktop's URL handling, the executable's version resource. They
// hold no state; a call's task does not need the object.
class SystemClipboard final : public Clipboard {
public:
    QCoro::Task<void> copyText(QString text) override;
    QCoro::Task<std::optional<QString>> readText() override;
    QCoro::Task<QStringList> readFiles() override;
    QCoro::Task<std::optional<QByteArray>> readImage() override;
    QCoro::Task<void> writeImage(std::optional<QByteArray> bytes) override;
};

class SystemDesktopShell final : public DesktopShell {
public:
    QCoro::Task<void> launchNewInstance() override;
    QCoro::Task<bool> openUrlExternally(QString uri) override;
    QCoro::Task<bool> openFileWithShell(QString path, std::optional<QString> mimeType) override;
};

class ExecutableAppVersion final : public AppVersion {
public:
    QCoro::Task<AppVersionInfo> read() override;
};

}  // namespace qv::ui
