#include "features/meetings/qml/meeting_pages.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QQuickItem>

#include "ui/kit/page_services.h"

namespace qv::ui {
namespace {
const char* const kMeetingsQmlDir = "qrc:/qt-project.org/imports/Quorvane/Meetings/";

QVariantMap meetingCheckMap(const meetings::MeetingPasswordCheck& check) {
    return {{QStringLiteral("ok"), check.answer.has_value()},
            {QStringLiteral("answer"), check.answer.value_or(QString())},
            {QStringLiteral("error"), check.errorText}};
}
}  // namespace

MeetingPages::MeetingPages(PageServices* services, QObject* parent) : QObject(parent), services_(services) {}

MeetingPages* MeetingPages::create(QQmlEngine* engine, QJSEngine*) {
    return new MeetingPages(PageServices::ofEngine(engine));
}

QUrl MeetingPages::pageUrl(const QString& file) { return QUrl(QString::fromLatin1(kMeetingsQmlDir) + file); }

meetings::MeetingInvitationCardState* MeetingPages::cardState(QObject* card, const QString& content,
                                                              const QString& senderName) const {
    auto* state = new meetings::MeetingInvitationCardState(content, senderName, nullptr, card);
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

QString MeetingPages::cardTime(double createdAtMs) const {
    return meetings::formatMeetingCardTime(qint64(createdAtMs), QDateTime::currentDateTime());
}

QVariantMap MeetingPages::checkSetupPassword(bool enabled, const QString& text) const {
    return meetingCheckMap(meetings::checkSetupPassword(enabled, text));
}

QVariantMap MeetingPages::checkPromptPassword(const QString& text) const {
    return meetingCheckMap(meetings::checkPromptPassword(text));
}

bool MeetingPages::hasDevicePicker() const { return services_ && services_->devicePickers; }
void MeetingPages::showDevicePicker(QQuickItem* anchor) const {
    if (anchor && hasDevicePicker()) services_->devicePickers->showForMeeting(anchor);
}

}  // namespace qv::ui
