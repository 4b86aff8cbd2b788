#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "features/contacts/report_api.h"

namespace qv {

class ApiClient;

// The report sheet's state: one reason, an optional note (sent trimmed),
// and the server's answer told truthfully: the confirmation only for a
// success, else the failure's message.
class ReportDialogState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString selectedReason READ selectedReason NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QStringList reasons READ reasons CONSTANT)
    Q_PROPERTY(QString targetId READ targetId WRITE setTargetId NOTIFY changed)
    Q_PROPERTY(QString targetType READ targetType WRITE setTargetType NOTIFY changed)

public:
    static constexpr int kMaxNoteLength = 200;
    static inline const QString kSubmittedTitle = QStringLiteral("举报已提交");
    static inline const QString kSubmittedText =
        QStringLiteral("感谢您的反馈，我们将在3个工作日内处理，结果将通过「Quorvane团队」消息通知您。");

    explicit ReportDialogState(QObject* parent = nullptr, ApiClient* api = nullptr);

    QString selectedReason() const { return selected_; }
    bool submitting() const { return submitting_; }
    QStringList reasons() const { return reportReasons(); }
    QString targetId() const { return targetId_; }
    void setTargetId(const QString& id);
    QString targetType() const { return targetType_; }
    void setTargetType(const QString& type);

    Q_INVOKABLE void selectReason(const QString& label);
    Q_INVOKABLE void submit(const QString& note);
    QCoro::Task<void> submitReport(QString note);

Q_SIGNALS:
    void changed();
    void toastRequested(const QString& message, const QString& type);
    // The sheet closes; submitted tells whether the confirmation follows.
    void closeRequested(bool submitted);

private:
    ApiClient* api_;
    QString selected_;
    bool submitting_ = false;
    QString targetId_;
    QString targetType_ = QStringLiteral("USER");
};

}  // namespace qv
