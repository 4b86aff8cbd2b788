#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/meetings/meeting_api_service.h"

namespace qv::meetings {

class MeetingFloating;

struct MeetingParticipant {
    QString userId;
    QString displayName;
    QString avatarUrl;
    bool isCreator = false;
    static MeetingParticipant read(const QVariantMap& map);
};

// The participants panel: the server's list with the creators first, who
// of them is in the media room, and the creator's removal of others after a
// confirmation. Every step after an answer checks the panel is still there.
class ParticipantsPanelState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString meetingId READ meetingId WRITE setMeetingId NOTIFY meetingIdChanged)
    Q_PROPERTY(bool isCreator READ isCreator WRITE setIsCreator NOTIFY isCreatorChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // [{userId, displayName, avatarUrl, isCreator, online, canRemove}]
    Q_PROPERTY(QVariantList participants READ participantRows NOTIFY participantsChanged)
    Q_PROPERTY(QString onlineText READ onlineText NOTIFY onlineTextChanged)
public:
    explicit ParticipantsPanelState(MeetingFloating* session = nullptr, QObject* parent = nullptr);

    Q_INVOKABLE void start();
    QCoro::Task<void> loadParticipants();
    // The confirmation first: the view asks and answers.
    Q_INVOKABLE void requestKick(int index);
    Q_INVOKABLE void answerKick(bool confirmed);
    QCoro::Task<void> kickParticipant(MeetingParticipant participant);

    QString meetingId() const { return meetingId_; }
    void setMeetingId(const QString& id);
    bool isCreator() const { return creator_; }
    void setIsCreator(bool creator);
    bool loading() const { return loading_; }
    const QList<MeetingParticipant>& participants() const { return participants_; }
    QVariantList participantRows() const { return rows_; }
    QString onlineText() const;
    bool canRemove(const MeetingParticipant& p) const { return creator_ && !p.isCreator; }

Q_SIGNALS:
    void meetingIdChanged();
    void isCreatorChanged();
    void loadingChanged();
    void participantsChanged();
    void onlineTextChanged();
    // "确定要将 " + name + " 移出会议吗？"
    void kickConfirmationRequested(const QString& text);

private:
    void rebuildRows();
    MeetingFloating* session_;
    QString meetingId_;
    bool creator_ = false;
    bool loading_ = true;
    QList<MeetingParticipant> participants_;
    QVariantList rows_;
    std::optional<MeetingParticipant> pendingKick_;
};

}  // namespace qv::meetings
