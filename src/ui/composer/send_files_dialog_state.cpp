#include "ui/composer/send_files_dialog_state.h"

#include <QFileInfo>
#include <QPointer>

#include "core/base/spawn.h"
#include "ui/messages/chat_view_rules.h"

namespace qv::ui {
namespace {

QString displayName(const QString& path) { return path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1); }

}  // namespace

SendFilesDialogState::SendFilesDialogState(QStringList files, FilePicker picker, QObject* parent)
    : QObject(parent), pending_(std::move(files)), picker_(std::move(picker)) {
    loadFileSizes(pending_);
}

QString SendFilesDialogState::iconFor(const QString& name) {
    const QString n = name.toLower();
    const auto endsWithAny = [&n](std::initializer_list<const char*> endings) {
        for (const char* e : endings) {
            if (n.endsWith(QLatin1String(e))) return true;
        }
        return false;
    };
    if (endsWithAny({".pdf"})) return QStringLiteral("pdf");
    if (endsWithAny({".zip", ".rar", ".7z", ".tar", ".gz"})) return QStringLiteral("archive");
    if (endsWithAny({".mp3", ".wav", ".flac", ".aac"})) return QStringLiteral("audio");
    if (endsWithAny({".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp", ".heic"})) return QStringLiteral("photo");
    if (endsWithAny({".mp4", ".mov", ".avi", ".mkv"})) return QStringLiteral("video");
    if (endsWithAny({".doc", ".docx"})) return QStringLiteral("richText");
    if (endsWithAny({".xls", ".xlsx", ".csv"})) return QStringLiteral("table");
    if (endsWithAny({".ppt", ".pptx"})) return QStringLiteral("slides");
    if (endsWithAny({".apk", ".ipa", ".exe", ".dmg"})) return QStringLiteral("app");
    return QStringLiteral("document");
}

QVariantList SendFilesDialogState::rows() const {
    QVariantList out;
    for (const QString& path : pending_) {
        const QString name = displayName(path);
        const auto size = sizes_.constFind(path);
        out.append(QVariantMap{
            {"name", name},
            {"sizeText", size == sizes_.constEnd() ? QString() : ChatViewRules::formatFileSize(double(*size))},
            {"icon", iconFor(name)},
        });
    }
    return out;
}

void SendFilesDialogState::loadFileSizes(const QStringList& files) {
    bool grew = false;
    for (const QString& path : files) {
        if (!sizes_.contains(path)) {
            sizes_.insert(path, QFileInfo(path).size());
            grew = true;
        }
    }
    if (grew) Q_EMIT changed();
}

void SendFilesDialogState::removeFileAt(int index) {
    if (closed_ || index < 0 || index >= pending_.size()) return;
    pending_.removeAt(index);
    Q_EMIT changed();
    if (pending_.isEmpty()) cancel();
}

void SendFilesDialogState::addFiles() {
    if (closed_ || !picker_) return;
    spawn(pickMore(), QStringLiteral("send files add"));
}

QCoro::Task<void> SendFilesDialogState::pickMore() {
    QPointer<SendFilesDialogState> self(this);
    auto picking = picker_();
    const QStringList picked = co_await std::move(picking);
    if (!self || closed_) co_return;
    QStringList added;
    for (const QString& path : picked) {
        if (!path.isEmpty()) added.append(path);
    }
    if (added.isEmpty()) co_return;
    pending_.append(added);  // a file picked again is listed (and sent) twice
    Q_EMIT changed();
    loadFileSizes(added);
}

void SendFilesDialogState::confirm() {
    if (closed_) return;
    closed_ = true;
    Q_EMIT finished(pending_);
}

void SendFilesDialogState::cancel() {
    if (closed_) return;
    closed_ = true;
    Q_EMIT cancelled();
}

}  // namespace qv::ui
