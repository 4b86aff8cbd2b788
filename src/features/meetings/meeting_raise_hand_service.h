#pragma once

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv::meetings {

class MeetingFloating;
class MeetingFrameChannel;
class MeetingState;

// The raised hands of the meeting as the server's frames report them: the
// buttons only send, and a hand shows raised or lowered when its frame
// comes back. UI thread.
class MeetingRaiseHandService : public QObject {
    Q_OBJECT
    // The user ids in the order the hands went up.
    Q_PROPERTY(QStringList raisedUsers READ raisedUsers NOTIFY raisedUsersChanged)
    Q_PROPERTY(int raisedCount READ raisedCount NOTIFY raisedUsersChanged)
    Q_PROPERTY(bool myHandRaised READ myHandRaised NOTIFY myHandRaisedChanged)
public:
    static MeetingRaiseHandService& instance();
    explicit MeetingRaiseHandService(MeetingFrameChannel* channel = nullptr, MeetingState* state = nullptr,
                                     QObject* parent = nullptr);

    void attachTo(MeetingFloating& session);

    // Reads the own id and renews the subscription.
    QCoro::Task<void> start();
    Q_INVOKABLE void startLater();
    Q_INVOKABLE void raiseHand(const QString& meetingId);
    Q_INVOKABLE void lowerHand(const QString& meetingId);
    Q_INVOKABLE void allowSpeak(const QString& meetingId, const QString& userId);
    void reset();
    void onMessage(const QVariantMap& event);

    // The list the creator opens: [{userId, label}] in set order, the label
    // the raised name or "用户 " and the id.
    Q_INVOKABLE QVariantList raisedList() const;

    QStringList raisedUsers() const { return raised_; }
    int raisedCount() const { return int(raised_.size()); }
    const QHash<QString, QString>& raisedUserNames() const { return names_; }
    bool myHandRaised() const { return myHandRaised_; }
    const std::optional<QString>& myUserId() const { return myUserId_; }

Q_SIGNALS:
    void raisedUsersChanged();
    void myHandRaisedChanged();

private:
    void updateMyHand();
    MeetingFrameChannel* channel_;
    MeetingState* state_;
    QStringList raised_;
    QHash<QString, QString> names_;
    bool myHandRaised_ = false;
    std::optional<QString> myUserId_;
    QMetaObject::Connection subscription_;
};

}  // namespace qv::meetings
