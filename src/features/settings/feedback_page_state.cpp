/*
 * Holds the state behind a feedback form: the chosen attachments, which of them are videos, and
 * whether a submission is running. Picking appends files through addAttachments; submitting checks
 * the text, uploads a copy of the attachment list one by one, then hands the addresses to
 * submitFeedback. Each task takes a token from the guard before its first wait and tests it after
 * waiting, so that closed() makes late answers fall away. Outcomes reach the page as signals.
 */
#include "features/settings/feedback_page_state.h"

#include <algorithm>
#include <stdexcept>

#include "core/base/spawn.h"
#include "features/settings/feedback_api.h"

namespace qv::settings {

QCoro::Task<QStringList> NoFeedbackAttachments::pickImagesAndVideos(int, QString) { co_return QStringList(); }

QCoro::Task<QString> NoFeedbackAttachments::uploadAttachment(QString) {
    throw std::runtime_error("上传失败");
    // Not reached, yet the co_return makes this a coroutine: the exception is kept in the task and
    // comes out where the caller awaits it, not at the call.
    co_return QString();
}

bool isFeedbackVideo(const QString& path) {
    const QString lower = path.toLower();
    return lower.endsWith(QLatin1String(".mp4")) || lower.endsWith(QLatin1String(".mov")) ||
           lower.endsWith(QLatin1String(".avi")) || lower.endsWith(QLatin1String(".mkv"));
}

FeedbackPageState::FeedbackPageState(std::shared_ptr<FeedbackAttachments> attachments, QObject* parent)
    : FeedbackPageState(std::move(attachments), nullptr, parent) {}

FeedbackPageState::FeedbackPageState(std::shared_ptr<FeedbackAttachments> attachments, ApiClient* api, QObject* parent)
    : QObject(parent), tools_(std::move(attachments)), api_(api) {}

// A QSet has no order of its own, so the indexes are sorted to give the page a stable list.
QVariantList FeedbackPageState::videoIndexList() const {
    QList<int> sorted(videoIndexes_.begin(), videoIndexes_.end());
    std::sort(sorted.begin(), sorted.end());
    QVariantList list;
    for (int i : sorted) list << i;
    return list;
}

void FeedbackPageState::pickAttachments() { spawn(pickAttachmentsTask(), QStringLiteral("feedback picker")); }

QCoro::Task<void> FeedbackPageState::pickAttachmentsTask() {
    const int count = int(attachments_.size());
    if (count >= kMaxAttachments) {
        Q_EMIT toastRequested(QStringLiteral("最多只能选择 4 个文件"), QStringLiteral("warning"));
        co_return;
    }
    // Holds its own share of the picker, since this object may be gone before the answer comes;
    // after the wait no member is touched until the token has been tested.
    const std::shared_ptr<FeedbackAttachments> tools = tools_;
    const auto alive = guard_.token();
    try {
        // Only the free places are offered: with 3 files held, the picker's limit is 1.
        // addAttachments checks again, as the list can change while the picker is open.
        auto picking = tools->pickImagesAndVideos(kMaxAttachments - count, QStringLiteral("上传反馈截图或视频"));
        const QStringList picked = co_await std::move(picking);
        if (!alive) co_return;
        addAttachments(picked);
    } catch (...) {
        if (!alive) co_return;
        Q_EMIT toastRequested(QStringLiteral("选取文件失败，请重试"), QStringLiteral("error"));
    }
}

void FeedbackPageState::addAttachments(const QStringList& files) {
    bool changed = false;
    for (const QString& file : files) {
        if (attachments_.size() >= kMaxAttachments) break;
        // The size before the append is the position the file is about to take, so this has to
        // come before append.
        if (isFeedbackVideo(file)) videoIndexes_.insert(int(attachments_.size()));
        attachments_.append(file);
        changed = true;
    }
    if (changed) Q_EMIT attachmentsChanged();
}

void FeedbackPageState::removeAttachment(int index) {
    if (index < 0 || index >= attachments_.size()) return;
    attachments_.removeAt(index);
    // Videos behind the removed place move up by one and the removed one drops out: with videos at
    // 1 and 3, removing 1 leaves {2}, and removing 0 leaves {0, 2}.
    QSet<int> moved;
    for (int i : std::as_const(videoIndexes_)) {
        if (i < index)
            moved.insert(i);
        else if (i > index)
            moved.insert(i - 1);
    }
    videoIndexes_ = moved;
    Q_EMIT attachmentsChanged();
}

void FeedbackPageState::submit(const QString& text) {
    // The flag is set in submitTask before its first wait, so a second press during uploads or the
    // post starts nothing.
    if (submitting_) return;
    spawn(submitTask(text), QStringLiteral("feedback submit"));
}

void FeedbackPageState::closed() { guard_.reset(); }

void FeedbackPageState::setSubmitting(bool on) {
    if (on == submitting_) return;
    submitting_ = on;
    Q_EMIT submittingChanged();
}

QCoro::Task<void> FeedbackPageState::submitTask(QString text) {
    const QString content = text.trimmed();
    if (content.isEmpty()) {
        Q_EMIT toastRequested(QStringLiteral("请输入反馈内容"), QStringLiteral("warning"));
        co_return;
    }
    // UTF-16 units: a character outside the basic plane counts twice.
    if (content.size() > kMaxContentLength) {
        Q_EMIT toastRequested(QStringLiteral("反馈内容不能超过2000字"), QStringLiteral("warning"));
        co_return;
    }
    setSubmitting(true);
    const auto alive = guard_.token();
    ApiClient* api = api_;
    // A copy, so that adding or removing attachments during the uploads neither disturbs the loop
    // nor changes this report.
    const QStringList files = attachments_;
    QStringList imageUrls;
    try {
        const std::shared_ptr<FeedbackAttachments> tools = tools_;
        for (const QString& file : files) {
            auto uploading = tools->uploadAttachment(file);
            // Awaited one at a time, which keeps the addresses in the order of the files.
            imageUrls.append(co_await std::move(uploading));
        }
    } catch (const std::exception& error) {
        // The first failed upload ends the submission before any report is posted; the text and
        // attachments stay for another try.
        if (!alive) co_return;
        setSubmitting(false);
        QString message = QString::fromStdString(error.what()).replace(QStringLiteral("Exception: "), QString());
        if (message.isEmpty()) message = QStringLiteral("上传失败");
        Q_EMIT toastRequested(message, QStringLiteral("error"));
        co_return;
    }
    if (!alive) co_return;
    // Stands outside the try because submitFeedback reports a refusal in its map instead of
    // throwing it.
    auto submitting = submitFeedback(content, imageUrls, api);
    const QVariantMap result = co_await std::move(submitting);
    if (!alive) co_return;
    setSubmitting(false);
    if (result.value(QStringLiteral("success")).toBool()) {
        Q_EMIT toastRequested(QStringLiteral("反馈已提交，请留意官方账号通知"), QStringLiteral("success"));
        Q_EMIT closeRequested();
        co_return;
    }
    const QString message = result.value(QStringLiteral("message")).toString();
    Q_EMIT toastRequested(message.isEmpty() ? QStringLiteral("提交失败，请稍后重试") : message,
                          QStringLiteral("error"));
}

}  // namespace qv::settings
