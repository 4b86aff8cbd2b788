#include "features/moments/moment_comment_sheet_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "features/moments/moments_api.h"

namespace qv {

MomentCommentSheetState::MomentCommentSheetState(QObject* parent, MomentService* service)
    : QObject(parent), service_(service ? *service : MomentService::instance()) {}

void MomentCommentSheetState::setPickedImage(const QString& path) {
    if (path == pickedImage_) return;
    pickedImage_ = path;
    Q_EMIT changed();
}

QString MomentCommentSheetState::hint(const QString& authorName, const QString& replyToUserDisplayName) {
    return replyToUserDisplayName.isEmpty() ? QStringLiteral("评论 ") + authorName + QStringLiteral("...")
                                            : QStringLiteral("回复 ") + replyToUserDisplayName + QStringLiteral("...");
}

void MomentCommentSheetState::pickImage() { spawn(pickImageTask(), QStringLiteral("comment picture")); }

QCoro::Task<void> MomentCommentSheetState::pickImageTask() {
    QPointer<MomentCommentSheetState> self(this);
    auto job = service_.pickImages(1);
    const QStringList picked = co_await std::move(job);
    if (self && !picked.isEmpty()) self->setPickedImage(picked.first());
}

void MomentCommentSheetState::send(const QString& text) { spawn(sendTask(text), QStringLiteral("comment send")); }

QString MomentCommentSheetState::stickerUrl(const QVariantMap& sticker) {
    for (const char* key : {"original_url", "url"}) {
        const QVariant v = sticker.value(QLatin1String(key));
        if (v.typeId() == QMetaType::QString && !v.toString().isEmpty()) return v.toString();
    }
    return {};
}

QVariantMap MomentCommentSheetState::insertEmoji(const QString& text, int selectionBase, const QString& emoji) {
    const int at = selectionBase < 0 || selectionBase > text.size() ? int(text.size()) : selectionBase;
    QString out = text;
    out.insert(at, emoji);
    return {{QStringLiteral("text"), out}, {QStringLiteral("cursor"), at + int(emoji.size())}};
}

void MomentCommentSheetState::sendSticker(const QVariantMap& sticker) {
    const QString url = stickerUrl(sticker);
    if (url.isEmpty() || sending_) return;
    dismissed_ = true;
    Q_EMIT submitted(url);
}

QCoro::Task<void> MomentCommentSheetState::sendTask(QString text) {
    const QString trimmed = text.trimmed();
    if ((trimmed.isEmpty() && pickedImage_.isEmpty()) || sending_) co_return;
    sending_ = true;
    Q_EMIT changed();
    QPointer<MomentCommentSheetState> self(this);
    QString content = trimmed;
    try {
        if (!pickedImage_.isEmpty()) {
            MomentService& service = service_;
            auto upload = service.uploadMomentFile(QStringLiteral("images"), pickedImage_);
            const QString url = co_await std::move(upload);
            content = trimmed.isEmpty() ? url : trimmed + QStringLiteral("\n") + url;
        }
        // A sheet dismissed during the upload sends nothing.
        if (self && !self->dismissed_) {
            self->dismissed_ = true;
            Q_EMIT self->submitted(content);
        }
    } catch (const MomentsError& e) {
        if (self && !self->dismissed_) Q_EMIT self->toastRequested(e.message(), QStringLiteral("error"));
    } catch (const std::exception& e) {
        if (self && !self->dismissed_)
            Q_EMIT self->toastRequested(QString::fromUtf8(e.what()), QStringLiteral("error"));
    }
    if (self) {
        self->sending_ = false;
        Q_EMIT self->changed();
    }
}

}  // namespace qv
