#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/meetings/meeting_chat_service.h"

namespace qv::meetings {

class MeetingFrameChannel;

// The chat panel of the room: opening it clears the unread count and reads
// who the user is, so that the user's own lines can be told apart; closing
// it (or its going) lets the count run again.
class MeetingChatPanelState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString meetingId READ meetingId WRITE setMeetingId NOTIFY meetingIdChanged)
    Q_PROPERTY(QString myUserId READ myUserIdText NOTIFY myUserIdChanged)
    Q_PROPERTY(bool knowsMyUserId READ knowsMyUserId NOTIFY myUserIdChanged)
    Q_PROPERTY(qv::meetings::MeetingChatService* service READ service CONSTANT)
public:
    explicit MeetingChatPanelState(MeetingChatService* service = nullptr, MeetingFrameChannel* channel = nullptr,
                                   QObject* parent = nullptr);
    ~MeetingChatPanelState() override;

    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    QCoro::Task<void> loadMyUserId();
    // True when the text went (the field is then cleared); spaces only
    // send nothing and keep the field.
    Q_INVOKABLE bool submit(const QString& text);
    Q_INVOKABLE bool isMine(const QString& senderId) const { return myUserId_ && *myUserId_ == senderId; }

    QString meetingId() const { return meetingId_; }
    void setMeetingId(const QString& id);
    QString myUserIdText() const { return myUserId_.value_or(QString()); }
    bool knowsMyUserId() const { return myUserId_.has_value(); }
    MeetingChatService* service() const { return service_; }

Q_SIGNALS:
    void meetingIdChanged();
    void myUserIdChanged();

private:
    MeetingChatService* service_;
    MeetingFrameChannel* channel_;
    QString meetingId_;
    std::optional<QString> myUserId_;
    bool opened_ = false;
};

}  // namespace qv::meetings
