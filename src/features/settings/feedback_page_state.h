#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

namespace qv {
class ApiClient;
}

namespace qv::settings {

// What the feedback page needs from outside: the picker of pictures and
// videos (limit, purpose text; throws when it fails) and the upload of one
// attachment (its address; throws with the upload's message).
// The report's pictures and videos: the desktop's picker (at most limit,
// in the order picked) and the upload of one, answering its address or
// throwing with the failure's text.
class FeedbackAttachments {
public:
    virtual ~FeedbackAttachments() = default;
    virtual QCoro::Task<QStringList> pickImagesAndVideos(int limit, QString purpose) = 0;
    virtual QCoro::Task<QString> uploadAttachment(QString path) = 0;
};

// For the page shown where the application installed none: nothing is
// picked and an upload fails.
class NoFeedbackAttachments final : public FeedbackAttachments {
public:
    QCoro::Task<QStringList> pickImagesAndVideos(int limit, QString purpose) override;
    QCoro::Task<QString> uploadAttachment(QString path) override;
};

// ".mp4", ".mov", ".avi", ".mkv" in any case: a video; anything else a
// picture.
bool isFeedbackVideo(const QString& path);

// "意见反馈": the report text and up to four pictures or videos, uploaded
// one after another in order, then the report. A page closed meanwhile
// drops the result without a toast.
class FeedbackPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(QStringList attachments READ attachments NOTIFY attachmentsChanged)
    Q_PROPERTY(QVariantList videoIndexes READ videoIndexList NOTIFY attachmentsChanged)

public:
    static constexpr int kMaxAttachments = 4;
    static constexpr int kMaxContentLength = 2000;

    explicit FeedbackPageState(std::shared_ptr<FeedbackAttachments> attachments, QObject* parent = nullptr);
    // Tests: another API client than the process's.
    FeedbackPageState(std::shared_ptr<FeedbackAttachments> attachments, ApiClient* api, QObject* parent = nullptr);

    bool submitting() const { return submitting_; }
    QStringList attachments() const { return attachments_; }
    QSet<int> videoIndexes() const { return videoIndexes_; }
    QVariantList videoIndexList() const;
    Q_INVOKABLE bool isVideoAt(int index) const { return videoIndexes_.contains(index); }

    Q_INVOKABLE void pickAttachments();
    QCoro::Task<void> pickAttachmentsTask();
    // Appends picked files in order while fewer than four are held.
    void addAttachments(const QStringList& files);
    Q_INVOKABLE void removeAttachment(int index);
    Q_INVOKABLE void submit(const QString& text);
    QCoro::Task<void> submitTask(QString text);
    // The page has gone: later answers change nothing.
    Q_INVOKABLE void closed();

Q_SIGNALS:
    void submittingChanged();
    void attachmentsChanged();
    // type: "success", "warning" or "error".
    void toastRequested(const QString& text, const QString& type);
    void closeRequested();

private:
    void setSubmitting(bool on);

    std::shared_ptr<FeedbackAttachments> tools_;
    ApiClient* api_;
    bool submitting_ = false;
    QStringList attachments_;
    QSet<int> videoIndexes_;
    LifeGuard guard_;
};

}  // namespace qv::settings
