#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/meetings/meeting_environment.h"

namespace qv::meetings {

class MeetingEventFeed;
class MeetingMediaRoom;
class MeetingState;

enum class MyLinkMicStatus { none = 0, requesting = 1, invited = 2, linked = 3 };

struct LinkMicRequest {
    QString userId;
    QString userName;
    QString userAvatar;
};

struct LinkMicUser {
    QString userId;
    QString userName;
};

// The link-mic exchange of the current live meeting: the requests waiting
// at the host, the users on stage, the local user's own status and a
// pending invitation, kept from the server's "link_mic" events and from
// the panels' commands. A status change of the local user moves his media
// role (on stage: anchor with microphone and camera; back: audience); the
// creator of a live meeting is always anchor. The state is the meeting's,
// not a page's, so that it survives the floating window; every road out
// resets it. UI thread only.
class LinkMicController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList requests READ requestList NOTIFY requestsChanged)
    Q_PROPERTY(QVariantList linkedUsers READ linkedList NOTIFY linkedUsersChanged)
    Q_PROPERTY(int status READ statusValue NOTIFY statusChanged)
    Q_PROPERTY(bool hasInviter READ hasInviter NOTIFY pendingInviterChanged)
    Q_PROPERTY(QString inviterName READ inviterName NOTIFY pendingInviterChanged)
public:
    // Made over NoMeetingSignalling; the application binds its socket.
    static LinkMicController& instance();
    // The frames leave and the own id is read through signalling; the own
    // name and avatar the frames carry come from the preferences.
    LinkMicController(std::shared_ptr<MeetingSignalling> signalling, std::shared_ptr<MeetingPreferences> preferences,
                      MeetingState* state = nullptr, MeetingMediaRoom* room = nullptr, MeetingEventFeed* feed = nullptr,
                      QObject* parent = nullptr);
    // Over NoMeetingSignalling and the stored preferences.
    explicit LinkMicController(MeetingState* state = nullptr, MeetingMediaRoom* room = nullptr,
                               MeetingEventFeed* feed = nullptr, QObject* parent = nullptr);
    // The process's controller is made before the application's wiring
    // runs: the wiring hands it what it works through once, as a
    // constructor would.
    void bind(std::shared_ptr<MeetingSignalling> signalling, std::shared_ptr<MeetingPreferences> preferences) {
        signalling_ = std::move(signalling);
        preferences_ = std::move(preferences);
    }
    // Re-reads the own user id (each room page).
    QCoro::Task<void> loadOwnUserId();
    void setMyUserId(std::optional<QString> id) { myUserId_ = std::move(id); }

    void onMessage(const QVariantMap& event);
    Q_INVOKABLE void requestLink();
    Q_INVOKABLE void acceptInvite();
    Q_INVOKABLE void approve(const QString& userId);
    Q_INVOKABLE void reject(const QString& userId);
    // "" ends the own link.
    Q_INVOKABLE void endLink(const QString& userId);
    Q_INVOKABLE void cancelRequest();
    Q_INVOKABLE void declineInvite();
    void reset();

    const QList<LinkMicRequest>& requests() const { return requests_; }
    const QList<LinkMicUser>& linkedUsers() const { return linked_; }
    MyLinkMicStatus status() const { return status_; }
    int statusValue() const { return int(status_); }
    const std::optional<LinkMicUser>& pendingInviter() const { return inviter_; }
    bool hasInviter() const { return inviter_.has_value(); }
    QString inviterName() const { return inviter_ ? inviter_->userName : QString(); }
    QVariantList requestList() const;
    QVariantList linkedList() const;

Q_SIGNALS:
    void requestsChanged();
    void linkedUsersChanged();
    void statusChanged();
    void pendingInviterChanged();
    // For the room page, after the state changed.
    void statusMoved(int status);
    void requestReceived(const QString& userName);
    void requestRejected();

private:
    bool send(const QString& action, QVariantMap more);
    QString preference(const QString& key) const;
    QString ownId() const;
    bool isMe(const QString& userId) const;
    void moveStatus(MyLinkMicStatus status);
    void setRequests(QList<LinkMicRequest> next);
    void setLinked(QList<LinkMicUser> next);
    void setInviter(std::optional<LinkMicUser> inviter);
    void removeLinked(const QString& userId);
    void appendLinked(const LinkMicUser& user);

    MeetingState* state_;
    QPointer<MeetingMediaRoom> room_;
    std::shared_ptr<MeetingSignalling> signalling_;
    std::shared_ptr<MeetingPreferences> preferences_;
    QList<LinkMicRequest> requests_;
    QList<LinkMicUser> linked_;
    MyLinkMicStatus status_ = MyLinkMicStatus::none;
    std::optional<LinkMicUser> inviter_;
    std::optional<QString> myUserId_;
};

}  // namespace qv::meetings
