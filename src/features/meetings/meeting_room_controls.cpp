/*
 * Binds the host's mute and the link-mic to the room page. start() hooks the services up once a
 * meeting exists; after that their signals set the page's microphone or end in a toast on the
 * session. In the other direction tileActions() builds a tile's entries, and runTileAction() takes
 * an entry's name back and runs the matching toggle. The page may be absent: the microphone steps
 * are then skipped, while the toasts still go out.
 */
#include "features/meetings/meeting_room_controls.h"

#include "core/base/spawn.h"
#include "features/meetings/link_mic_controller.h"
#include "features/meetings/meeting_floating.h"
#include "features/meetings/meeting_media_room.h"
#include "features/meetings/meeting_mute_control.h"
#include "features/meetings/meeting_page_states.h"
#include "features/meetings/meeting_state.h"

namespace qv::meetings {
namespace {

// The user's own audio as the host's mute leaves it; unlocked once the mute
// control is gone.
class HostMuteMicrophoneLock final : public MicrophoneLock {
public:
    explicit HostMuteMicrophoneLock(MeetingMuteControl* mute) : mute_(mute) {}
    bool microphoneLocked() override { return mute_ && mute_->myAudioMuted(); }

private:
    // A QPointer because the lock is handed out by shared_ptr and can outlast the mute control; it
    // turns null when that object is destroyed.
    QPointer<MeetingMuteControl> mute_;
};

}  // namespace

MeetingRoomControls::MeetingRoomControls(MeetingFloating* session, MeetingMuteControl* mute, LinkMicController* linkMic,
                                         QObject* parent)
    : QObject(parent),
      session_(session ? session : &MeetingFloating::instance()),
      mute_(mute ? mute : &MeetingMuteControl::instance()),
      linkMic_(linkMic ? linkMic : &LinkMicController::instance()) {}

MeetingRoomPageState* MeetingRoomControls::pageState() const { return page_.data(); }

void MeetingRoomControls::setPageState(MeetingRoomPageState* page) {
    if (page_ == page) return;
    page_ = page;
    // The page gets its lock before pageStateChanged goes out, so listeners find it already
    // attached. A null page only clears the pointer.
    if (page_) page_->attach(std::make_shared<HostMuteMicrophoneLock>(mute_));
    Q_EMIT pageStateChanged();
}

bool MeetingRoomControls::isCreator() const {
    const auto& meeting = session_->state().currentMeeting();
    return meeting && meeting->isCreator;
}

bool MeetingRoomControls::mayOpenLinkMic() const { return session_->state().currentMeeting().has_value(); }

void MeetingRoomControls::start() {
    // Without a meeting started_ stays false, so a later call can still do the work. Once it is
    // set, further calls do nothing; a second round of connects would show each toast twice.
    if (started_ || !session_->state().currentMeeting()) return;
    started_ = true;
    // The reset callbacks hold weak pointers to the services and not this object, so they stay
    // valid after the room page and its controls are destroyed.
    QPointer<MeetingMuteControl> mute(mute_);
    QPointer<LinkMicController> linkMic(linkMic_);
    session_->registerReset(QStringLiteral("meetingMute"), [mute] {
        if (mute) mute->reset();
    });
    session_->registerReset(QStringLiteral("linkMic"), [linkMic] {
        if (linkMic) linkMic->reset();
    });
    spawn(mute_->attach(&session_->room()), QStringLiteral("meeting mute attach"));
    spawn(linkMic_->loadOwnUserId(), QStringLiteral("link-mic own id"));
    connect(mute_, &MeetingMuteControl::notice, this,
            [this](MuteAction action, bool byMe) { onNotice(int(action), byMe); });
    // The meeting's type is read once, here: unless it is live at start-up, link-mic moves neither
    // touch the microphone nor raise toasts.
    if (session_->state().currentMeeting()->isLive()) {
        connect(linkMic_, &LinkMicController::statusMoved, this, &MeetingRoomControls::onLinkMicStatus);
        connect(linkMic_, &LinkMicController::requestReceived, this, [this](const QString& name) {
            session_->toast((name.isEmpty() ? QStringLiteral("用户") : name) + QStringLiteral("申请连麦"),
                            MeetingToast::info);
        });
        connect(linkMic_, &LinkMicController::requestRejected, this,
                [this] { session_->toast(QStringLiteral("连麦申请被拒绝"), MeetingToast::info); });
    }
}

void MeetingRoomControls::onNotice(int action, bool byMe) {
    // Comes before the byMe check, so the microphone also goes off when the user's own action left
    // him muted. Nothing here turns it back on: after an unmute the page's microphone stays as it
    // was.
    if (page_ && mute_->myAudioMuted()) page_->setPageMicOn(false);
    if (byMe) return;
    static const char* const texts[] = {"主持人已开启全体静音", "主持人已解除全体静音", "主持人已将你静音",
                                        "主持人已解除你的静音"};
    // The action is the index into texts, so the array must keep the order of MuteAction's values;
    // 0 gives the text for muting everyone, and 4 shows nothing.
    if (action < 0 || action > 3) return;
    session_->toast(QString::fromUtf8(texts[action]), MeetingToast::info);
}

void MeetingRoomControls::onLinkMicStatus(int status) {
    // The creator's microphone does not depend on a link. For others, linked switches it on and
    // none switches it off; any other status leaves it unchanged.
    if (!page_ || isCreator()) return;
    if (status == int(MyLinkMicStatus::linked))
        page_->setPageMicOn(true);
    else if (status == int(MyLinkMicStatus::none))
        page_->setPageMicOn(false);
}

QVariantList MeetingRoomControls::tileActions(const QString& userId) const {
    QVariantList actions;
    if (isCreator()) {
        // The label names what a tap would do, not the present state: a muted member gets the
        // entry that lifts the mute, and only the muting one is marked destructive.
        const bool muted = mute_->isAudioMuted(userId);
        actions.append(
            QVariantMap{{QStringLiteral("label"), muted ? QStringLiteral("取消禁音") : QStringLiteral("禁音")},
                        {QStringLiteral("name"), QStringLiteral("meetingTileHostMute")},
                        {QStringLiteral("destructive"), !muted}});
    }
    // Offered to everyone, since this block works on the local room and needs no rights in the
    // meeting.
    const bool silenced = session_->room().blockedAudioUserIds().contains(userId);
    actions.append(
        QVariantMap{{QStringLiteral("label"), silenced ? QStringLiteral("取消禁言") : QStringLiteral("禁言")},
                    {QStringLiteral("name"), QStringLiteral("meetingTileSilence")},
                    {QStringLiteral("destructive"), false}});
    return actions;
}

// The names must match those in tileActions(); an unknown name is ignored.
void MeetingRoomControls::runTileAction(const QString& userId, const QString& name) {
    if (name == QLatin1String("meetingTileHostMute"))
        toggleHostMute(userId);
    else if (name == QLatin1String("meetingTileSilence"))
        toggleSilence(userId);
}

void MeetingRoomControls::toggleHostMute(const QString& userId) {
    const auto& meeting = session_->state().currentMeeting();
    // Checked again because QML can call this directly, without going through tileActions().
    if (!meeting || !meeting->isCreator) return;
    // Sends the opposite of the state known now. Nothing is changed locally here.
    if (mute_->isAudioMuted(userId))
        mute_->sendUnmuteUser(meeting->id, userId);
    else
        mute_->sendMuteUser(meeting->id, userId);
}

void MeetingRoomControls::toggleSilence(const QString& userId) {
    MeetingMediaRoom& room = session_->room();
    room.setRemoteAudioBlocked(userId, !room.blockedAudioUserIds().contains(userId));
}

}  // namespace qv::meetings
