#pragma once

#include <QString>

#include "features/meetings/meeting_environment.h"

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

// The meeting session bound to the socket, the navigator, the toasts, the
// devices, the call service's hold on the engine and the chat's cards.
void wireMeetings();

}  // namespace qv::app
