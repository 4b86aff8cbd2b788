#include "app/maintenance_wiring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QUrl>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "core/sdk/sdk_paths.h"
#include "features/account/forced_update_prompt.h"
#include "features/settings/cache_cleanup_service.h"
#include "features/settings/feedback_page_state.h"
#include "features/settings/update_info.h"
#include "media/chat_media_uploader.h"
#include "ui/seams/update_prompt.h"
#include "platform/platform.h"
#include "ui/shell/shell_controller.h"

namespace qv::app {
namespace {

// Without a nested event loop, as the other pickers: a coroutine blocked in
// exec() would hold up the tap that opened it.
QCoro::Task<QStringList> pickFeedbackFiles(int limit, QString title) {
    QPointer<QFileDialog> dialog = new QFileDialog(
        nullptr, title, QString(),
        QStringLiteral("图片和视频 (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic *.mp4 *.mov *.avi *.mkv)"));
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    auto closed = qCoro(dialog.data(), &QDialog::finished);
    dialog->open();
    const int result = co_await std::move(closed);
    if (!dialog) co_return {};
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return {};
    co_return files.mid(0, limit);
}

QCoro::Task<QString> uploadFeedbackFile(QString path) {
    auto uploading = ChatMediaUploader::instance().upload(nullptr, QStringLiteral("feedback_images"), path, {});
    const MediaUploadResult result = co_await std::move(uploading);
    if (!result.success || !result.url || result.url->isEmpty()) {
        throw std::runtime_error(result.message.value_or(QStringLiteral("上传失败")).toStdString());
    }
    co_return *result.url;
}

}  // namespace

void wireMaintenance() {
    settings::LinuxCacheCleanupOptions cache;
    cache.cacheDirectory = [] { return qv::cacheDirectory(); };
    // Beside the support files, which a clean-up never touches.
    cache.helperDirectory = [] { return QDir(supportDirectory()).filePath(QStringLiteral("cleanup")); };
    cache.temporaryFiles = [] { return temporaryDirectory(); };
    cache.processId = [] { return QCoreApplication::applicationPid(); };
    cache.executablePath = [] {
        return QString::fromStdString(platform::Platform::instance().executable().executablePath());
    };
    cache.quit = [] { ui::ShellController::instance().windowService().quit(); };
    settings::CacheCleanupService::install(std::make_unique<settings::LinuxCacheCleanupService>(std::move(cache)));
    settings::FeedbackTools& tools = settings::FeedbackTools::slot();
    tools.pickImagesAndVideos = [](int limit, QString title) { return pickFeedbackFiles(limit, std::move(title)); };
    tools.uploadAttachment = [](QString path) { return uploadFeedbackFile(std::move(path)); };
    // A forced update (a refused login, a forced logout) shows in the same
    // dialog as a found one, which then cannot be closed.
    ForcedUpdatePrompt& forced = ForcedUpdatePrompt::instance();
    QObject::connect(&forced, &ForcedUpdatePrompt::changed, &ui::UpdatePrompt::instance(), [&forced] {
        if (!forced.shown()) return;
        ui::UpdatePrompt::instance().show(
            settings::UpdateInfo::forced(forced.forceUpdate(), forced.inAppUpdate(), forced.notes(), forced.updateUrl())
                .toMap());
    });
}

}  // namespace qv::app
