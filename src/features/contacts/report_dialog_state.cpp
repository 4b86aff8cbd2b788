/*
 * Holds the chosen reason and the target of a report and sends them through ReportApi. submit
 * starts submitReport detached, which checks the reason, waits for the answer and then asks the
 * view to close, adding an error toast after a failure. submitting_ spans the wait and turns away
 * a second call.
 */
#include "features/contacts/report_dialog_state.h"

#include <QPointer>

#include "core/base/spawn.h"
#include "core/net/error_text.h"
#include "core/sdk/chat_sdk.h"

namespace qv {

ReportDialogState::ReportDialogState(QObject* parent, ApiClient* api) : QObject(parent), api_(api) {}

void ReportDialogState::setTargetId(const QString& id) {
    if (id != targetId_) {
        targetId_ = id;
        Q_EMIT changed();
    }
}

void ReportDialogState::setTargetType(const QString& type) {
    if (type != targetType_) {
        targetType_ = type;
        Q_EMIT changed();
    }
}

void ReportDialogState::selectReason(const QString& label) {
    // A label outside reportReasons is ignored, the empty text among them, so a choice can be
    // changed but not cleared.
    if (reportReasons().contains(label) && label != selected_) {
        selected_ = label;
        Q_EMIT changed();
    }
}

void ReportDialogState::submit(const QString& note) { spawn(submitReport(note), QStringLiteral("report submit")); }

QCoro::Task<void> ReportDialogState::submitReport(QString note) {
    if (selected_.isEmpty()) {
        Q_EMIT toastRequested(QStringLiteral("请选择举报原因"), QStringLiteral("error"));
        co_return;
    }
    if (submitting_) {
        co_return;
    }
    QPointer<ReportDialogState> guard(this);
    submitting_ = true;
    Q_EMIT changed();
    ReportResult result;
    try {
        ChatSdk::instance();
        const ReportApi api = ReportApi::create(api_);
        // Trimming comes before the cut, so blanks at the start use up none of the 200 characters.
        auto submitTask = api.submitReport(selected_, note.trimmed().left(kMaxNoteLength), targetId_, targetType_);
        result = co_await std::move(submitTask);
    } catch (...) {
        result.message = error_text::unknownError(describeException(std::current_exception()));
    }
    // The sheet may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!guard) {
        co_return;
    }
    submitting_ = false;
    Q_EMIT changed();
    Q_EMIT closeRequested(result.success);
    if (!result.success) {
        Q_EMIT toastRequested(userFacingResultMessage(result.toMap(), QStringLiteral("提交失败，请稍后重试")),
                              QStringLiteral("error"));
    }
}

}  // namespace qv
