#pragma once

#include <QString>

#include "features/meetings/meeting_environment.h"
#include "features/meetings/meeting_state.h"
#include "im/content/content_types.h"

namespace qv::app {

// The process's socket for the meeting's services: a frame "could leave"
// only on an open, authenticated socket (the client drops what it cannot
// send, and the user must not be told it was shared); the own id restored
// as the calls restore it, logged under the tag.
class SocketMeetingSignalling final : public meetings::MeetingSignalling {
public:
    explicit SocketMeetingSignalling(QString consoleTag) : consoleTag_(std::move(consoleTag)) {}
    bool send(const QVariantMap& frame) override;
    QCoro::Task<QString> ownUserId() override;

private:
    QString consoleTag_;
};

// The meetings as the status notifier knows them: ended once it heard so
// from the server or the client's own checks.
class NotifiedMeetingStates final : public MeetingStates {
public:
    explicit NotifiedMeetingStates(meetings::MeetingStatusNotifier& notifier) : notifier_(notifier) {}
    bool isEnded(const QString& meetingId) override { return notifier_.isMeetingEnded(meetingId); }

private:
    meetings::MeetingStatusNotifier& notifier_;
};

// The meeting session bound to the socket, the navigator, the toasts, the
// devices, the call service's hold on the engine and the chat's cards.
void wireMeetings();

}  // namespace qv::app
