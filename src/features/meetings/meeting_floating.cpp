/*
 * Runs a meeting's session from the join answer to the way out and keeps media room, server, page,
 * floating window and shared state in step. enterFromJoinAnswer puts the meeting into state_, and
 * startRoom enters the room once; the room's signals then set it active, fetch names or force a
 * leave. Each way out sets leaving_ before it exits the room, so that the handlers of room exit
 * and departure stay quiet, then runs the registered resets and clears the state. Code that
 * resumes after an await checks that the session still exists before using it.
 */
#include "features/meetings/meeting_floating.h"

#include <QDebug>
#include <QPointer>
#include <QStringDecoder>

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "features/meetings/meeting_media_room.h"
#include "features/meetings/meeting_state.h"

namespace qv::meetings {
namespace {

// The second key counts only when the first is missing or null; an empty text under the first key
// still wins.
QVariant firstOf(const QVariantMap& map, const char* a, const char* b) {
    const QVariant v = map.value(QLatin1String(a));
    return v.isNull() ? map.value(QLatin1String(b)) : v;
}

// Only a real bool is taken: 1 or "true" gives the fallback.
bool boolOr(const QVariant& v, bool fallback) {
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return fallback;
}

// 0 stands for no usable number. The range check keeps a value from wrapping: 4294967297 would
// otherwise turn into room 1.
quint32 roomNumber(const QVariant& v) {
    const qint64 n = toIntOr(v, 0);
    return n > 0 && n <= 0xFFFFFFFFLL ? quint32(n) : 0;
}

}  // namespace

MeetingJoinAnswer MeetingJoinAnswer::read(const QVariantMap& data) {
    // The meeting's fields may sit under "meeting" or directly in the answer; in the flat case
    // both maps are the same.
    const QVariant nested = data.value(QStringLiteral("meeting"));
    const QVariantMap meeting = nested.typeId() == QMetaType::QVariantMap ? nested.toMap() : data;
    MeetingJoinAnswer f;
    f.id = toStringOrEmpty(firstOf(meeting, "meetingId", "id"));
    f.code = toStringOrEmpty(meeting.value(QStringLiteral("meetingCode")));
    f.title = toStringOrEmpty(meeting.value(QStringLiteral("title")));
    f.roomId = roomNumber(meeting.value(QStringLiteral("roomId")));
    f.type = int(toIntOr(meeting.value(QStringLiteral("type")), 0));
    f.creatorId = toStringOrEmpty(meeting.value(QStringLiteral("creatorId")));
    // The outer answer goes first here, and by presence of the key: a null userSig there still
    // hides the one inside the meeting. The same holds for sdkAppId below.
    const QVariant sig = data.contains(QStringLiteral("userSig")) ? data.value(QStringLiteral("userSig"))
                                                                  : meeting.value(QStringLiteral("userSig"));
    f.userSig = toStringOrEmpty(sig);
    const QVariant app = data.contains(QStringLiteral("sdkAppId")) ? data.value(QStringLiteral("sdkAppId"))
                                                                   : meeting.value(QStringLiteral("sdkAppId"));
    f.sdkAppId = roomNumber(app);
    f.isLocked = boolOr(firstOf(meeting, "isLocked", "locked"), false);
    return f;
}

// Undoes a name whose UTF-8 bytes were each read as one Latin-1 character: "Ã©" holds the bytes C3
// A9 and becomes "é". A proper "é" is the single byte E9, which is not valid UTF-8, so that name
// is returned as it was.
QString repairParticipantName(const QString& name) {
    bool high = false;
    for (const QChar c : name) {
        // A character above 0xFF cannot stand for one byte, so the name is real text already, as a
        // Chinese one is.
        if (c.unicode() > 0xFF) return name;
        if (c.unicode() >= 0x80) high = true;
    }
    // Plain ASCII reads the same either way.
    if (!high) return name;
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would hold it
    // back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(name.toLatin1());
    return decoder.hasError() ? name : decoded;
}

MeetingFloating& MeetingFloating::instance() {
    static auto* session = new MeetingFloating();
    return *session;
}

MeetingFloating::MeetingFloating(MeetingState* state, MeetingStatusNotifier* notifier, MeetingMediaRoom* room,
                                 MeetingApiService api, QObject* parent)
    : MeetingFloating(std::make_shared<NoMeetingWindows>(), std::make_shared<NoMeetingSignalling>(),
                      std::make_shared<NoMeetingAccount>(), state, notifier, room, api, parent) {}

void MeetingFloating::bind(std::shared_ptr<MeetingWindows> windows, std::shared_ptr<MeetingSignalling> signalling,
                           std::shared_ptr<MeetingAccount> account) {
    windows_ = std::move(windows);
    signalling_ = std::move(signalling);
    account_ = std::move(account);
}

MeetingFloating::MeetingFloating(std::shared_ptr<MeetingWindows> windows, std::shared_ptr<MeetingSignalling> signalling,
                                 std::shared_ptr<MeetingAccount> account, MeetingState* state,
                                 MeetingStatusNotifier* notifier, MeetingMediaRoom* room, MeetingApiService api,
                                 QObject* parent)
    : QObject(parent),
      state_(state ? state : &MeetingState::instance()),
      notifier_(notifier ? notifier : &MeetingStatusNotifier::instance()),
      room_(room ? room : &MeetingMediaRoom::instance()),
      api_(api),
      windows_(std::move(windows)),
      signalling_(std::move(signalling)),
      account_(std::move(account)) {
    // Only entering the room makes the meeting active. The names are fetched then, and again with
    // each participant who joins.
    connect(room_, &MeetingMediaRoom::roomEntered, this, [this] {
        state_->setActive();
        spawn(refreshParticipantNames(), QStringLiteral("meeting names"));
    });
    connect(room_, &MeetingMediaRoom::roomEnterFailed, this, &MeetingFloating::onRoomEnterFailed);
    connect(room_, &MeetingMediaRoom::roomExited, this, &MeetingFloating::onRoomExited);
    connect(room_, &MeetingMediaRoom::participantJoined, this,
            [this] { spawn(refreshParticipantNames(), QStringLiteral("meeting names")); });
    connect(room_, &MeetingMediaRoom::participantLeft, this, &MeetingFloating::onParticipantLeft);
}

void MeetingFloating::toast(const QString& text, MeetingToast kind) const { windows_->toast(text, kind); }

// The name is the key: registering it again replaces the callback, so a service attached twice is
// still reset once.
void MeetingFloating::registerReset(const QString& name, std::function<void()> reset) {
    for (auto& entry : resets_) {
        if (entry.first == name) {
            entry.second = std::move(reset);
            return;
        }
    }
    resets_.append({name, std::move(reset)});
}

void MeetingFloating::runResets() {
    // A pending second fetch of names belongs to the meeting being left.
    namesRetry_.cancel();
    // Works on a copy, since a callback may register another one and thereby change the list
    // during the loop.
    const auto resets = resets_;
    for (const auto& entry : resets) {
        if (entry.second) entry.second();
    }
}

bool MeetingFloating::isCreator() const { return state_->currentMeeting() && state_->currentMeeting()->isCreator; }

QCoro::Task<bool> MeetingFloating::isOwnUserId(QString userId) {
    // Without this a missing creator id would equal an unset own id, "" against "", and make this
    // user the creator.
    if (userId.isEmpty()) co_return false;
    // Held for the read: the session may be handed another socket meanwhile.
    const std::shared_ptr<MeetingSignalling> signalling = signalling_;
    auto reading = signalling->ownUserId();
    const QString own = co_await std::move(reading);
    co_return own == userId;
}

// A given creator flag is taken as it is; without one the answer's creator id is compared with the
// own id. The data comes by value because it must last through the await.
QCoro::Task<void> MeetingFloating::enterFromJoinAnswer(QVariantMap data, std::optional<bool> creator) {
    QPointer<MeetingFloating> self(this);
    const MeetingJoinAnswer fields = MeetingJoinAnswer::read(data);
    bool isCreatorValue = creator.value_or(false);
    if (!creator) {
        auto asking = isOwnUserId(fields.creatorId);
        isCreatorValue = co_await std::move(asking);
        if (!self) co_return;
    }
    enterMeeting(fields, isCreatorValue);
}

void MeetingFloating::enterMeeting(const MeetingJoinAnswer& f, bool creator) {
    const bool sameMeeting = state_->currentMeeting() && state_->currentMeeting()->id == f.id;
    // Another meeting starts with fresh flags. Joining the current one again keeps roomStarted_,
    // so its room is not entered twice, and keeps leaving_, so a way out in progress is not
    // undone.
    if (!sameMeeting) {
        leaving_ = false;
        roomStarted_ = false;
    }
    MeetingInfo info;
    info.id = f.id;
    info.code = f.code;
    info.title = f.title;
    info.roomId = f.roomId;
    info.type = f.type;
    info.isCreator = creator;
    info.userSig = f.userSig;
    info.sdkAppId = f.sdkAppId;
    info.isLocked = f.isLocked;
    state_->enterMeeting(info);
}

void MeetingFloating::showMeeting() {
    if (state_->isMinimized()) {
        restoreFromFloating();
    } else if (!pageOpen_) {
        openPage();
    }
}

void MeetingFloating::openPage() {
    if (pageOpen_) return;
    // Set before the push, so that a nested openPage() returns at once. A failed push takes it
    // back, and listeners hear both changes.
    pageOpen_ = true;
    Q_EMIT isPageOpenChanged();
    if (!windows_->pushPage()) {
        pageOpen_ = false;
        Q_EMIT isPageOpenChanged();
    }
}

void MeetingFloating::closeMeetingPage() {
    if (!pageOpen_) return;
    // Cleared before the pop: an onPageGone() caused by it then returns at its first check and
    // does not leave the meeting.
    pageOpen_ = false;
    Q_EMIT isPageOpenChanged();
    windows_->popPage();
}

void MeetingFloating::onPageGone() {
    if (!pageOpen_) return;
    pageOpen_ = false;
    Q_EMIT isPageOpenChanged();
    // Closed by the navigator (not minimised, not on a road out): the
    // meeting is left, so that no microphone stays live without a page.
    if (!state_->isMinimized() && !leaving_ && state_->currentMeeting()) {
        spawn(leave(), QStringLiteral("meeting leave after the page went"));
    }
}

void MeetingFloating::minimize() {
    const MeetingStatus s = state_->status();
    if (s == MeetingStatus::idle || s == MeetingStatus::ended || leaving_) return;
    // The window first: without it there would be no way back.
    if (!windows_->showOverlay()) return;
    // Set before the page closes, so that a listener of isPageOpenChanged already finds the
    // meeting minimised.
    state_->setMinimized(true);
    closeMeetingPage();
}

void MeetingFloating::restoreFromFloating() {
    state_->setMinimized(false);
    windows_->removeOverlay();
    openPage();
}

QCoro::Task<void> MeetingFloating::startRoom() {
    QPointer<MeetingFloating> self(this);
    // The room is entered at most once per joining. roomStarted_ is set before the await, so a
    // second call during the id read stops here.
    if (!state_->currentMeeting() || state_->status() != MeetingStatus::joining || roomStarted_ || leaving_) {
        co_return;
    }
    roomStarted_ = true;
    // A copy, because the state may be reset or take another meeting during the await.
    const MeetingInfo meeting = *state_->currentMeeting();
    const bool isLive = meeting.isLive();
    // In a live meeting only the creator enters as anchor; in other meetings everyone does.
    const bool isAnchor = isLive ? meeting.isCreator : true;
    const std::shared_ptr<MeetingSignalling> signalling = signalling_;
    auto reading = signalling->ownUserId();
    const QString own = co_await std::move(reading);
    if (!self) co_return;
    // The meeting may have been left or replaced while the id was read; entering now would open a
    // room nobody is in any more.
    if (!state_->currentMeeting() || state_->currentMeeting()->id != meeting.id || leaving_) co_return;
    auto entering = room_->enterRoom(isAnchor, isLive, meeting.roomId, meeting.sdkAppId, own, meeting.userSig);
    co_await std::move(entering);
}

void MeetingFloating::onRoomEnterFailed(qint64 code) {
    // A failure that arrives on the way out needs no message and no second leave.
    if (leaving_ || !state_->currentMeeting()) return;
    toast(QStringLiteral("进入房间失败 (%1)").arg(code), MeetingToast::error);
    // A room never entered is left like any other: nothing stays joining.
    spawn(leave(), QStringLiteral("meeting leave after a failed entry"));
}

void MeetingFloating::onRoomExited(int reason) {
    if (leaving_ || !state_->currentMeeting()) return;
    // Reason 1 reports the account joining on another device and reason 2 the end of the meeting.
    // Other reasons change nothing.
    if (reason == 1)
        forceLeave(QStringLiteral("您的账号已在其他设备上加入该会议"));
    else if (reason == 2)
        forceLeave(QStringLiteral("会议已结束"));
}

void MeetingFloating::onParticipantLeft() {
    // The creator may stay alone in the room; anyone else is sent out when the last remote view is
    // gone.
    if (leaving_ || !state_->currentMeeting() || isCreator()) return;
    if (room_->remoteViews().isEmpty()) forceLeave(QStringLiteral("所有参会者已离开，会议自动结束"));
}

// The room and the services are let go before the server is asked, so a slow answer does not hold
// them. The page stays up until the answer comes. The answer itself is not examined: the local
// state is cleared whether or not the server agreed.
QCoro::Task<void> MeetingFloating::leave() {
    QPointer<MeetingFloating> self(this);
    if (leaving_ || !state_->currentMeeting()) co_return;
    leaving_ = true;
    const QString id = state_->currentMeeting()->id;
    room_->exitRoom();
    runResets();
    auto leaving = api_.leave(id);
    co_await std::move(leaving);
    if (!self) co_return;
    // Another meeting may have been entered during the request; its state must not be wiped.
    if (state_->currentMeeting() && state_->currentMeeting()->id == id) state_->reset();
    windows_->removeOverlay();
    closeMeetingPage();
}

// Returns whether the server ended the meeting; false also when there is none or a way out is
// already under way. The local user is taken out of the meeting even if the server refuses.
QCoro::Task<bool> MeetingFloating::end() {
    QPointer<MeetingFloating> self(this);
    if (leaving_ || !state_->currentMeeting()) co_return false;
    leaving_ = true;
    const QString id = state_->currentMeeting()->id;
    // The server first, the room after: the members' rooms would otherwise
    // see the host go before the end reaches them, and tell them that
    // everybody left instead of that the meeting has ended.
    auto ending = api_.end(id);
    // A session destroyed meanwhile still passes the server's result on, but touches nothing of
    // its own.
    const bool ended = co_await std::move(ending);
    if (!self) co_return ended;
    room_->exitRoom();
    runResets();
    auto leaving = api_.leave(id);
    co_await std::move(leaving);
    if (!self) co_return ended;
    // The room is already left at this point; the result only decides between marking the meeting
    // ended and showing an error.
    if (ended)
        notifier_->markEnded(id);
    else
        toast(QStringLiteral("结束会议失败"), MeetingToast::error);
    if (state_->currentMeeting() && state_->currentMeeting()->id == id) state_->reset();
    windows_->removeOverlay();
    closeMeetingPage();
    co_return ended;
}

// For when the room itself has closed or emptied: no server call and no await, so the state is
// cleared before this returns.
void MeetingFloating::forceLeave(const QString& message) {
    if (leaving_ || !state_->currentMeeting()) return;
    leaving_ = true;
    room_->exitRoom();
    runResets();
    state_->reset();
    windows_->removeOverlay();
    // Read before closeMeetingPage() clears it. The message appears only if the page was open, so
    // a minimised meeting closes without one.
    const bool shown = pageOpen_;
    closeMeetingPage();
    if (shown) toast(message, MeetingToast::warning);
}

// Unlike leave(), this takes the window and page down before the server answers, and it goes ahead
// even when leaving_ is already set.
QCoro::Task<void> MeetingFloating::leaveMeeting() {
    QPointer<MeetingFloating> self(this);
    if (!state_->currentMeeting()) co_return;
    leaving_ = true;
    // Copied out, because the resets or the await may outlast the current meeting.
    const QString id = state_->currentMeeting()->id;
    windows_->removeOverlay();
    closeMeetingPage();
    room_->exitRoom();
    runResets();
    auto leaving = api_.leave(id);
    co_await std::move(leaving);
    if (!self) co_return;
    if (state_->currentMeeting() && state_->currentMeeting()->id == id) state_->reset();
}

void MeetingFloating::hangUpFromFloating() { spawn(leaveFromFloating(), QStringLiteral("meeting hang-up")); }

QCoro::Task<void> MeetingFloating::leaveFromFloating() {
    auto leaving = leaveMeeting();
    co_await std::move(leaving);
}

void MeetingFloating::handleMeetingEvent(const QVariantMap& event) {
    const QString type = event.value(QStringLiteral("type")).toString();
    // If data is not a map this is empty, and the checks in both branches then return early.
    const QVariantMap data = event.value(QStringLiteral("data")).toMap();
    if (type == QLatin1String("meeting_ended")) {
        const QVariant id = data.value(QStringLiteral("meetingId"));
        if (id.typeId() != QMetaType::QString || id.toString().isEmpty()) return;
        // Done for any meeting, not just the current one; only the steps below depend on being in
        // it.
        notifier_->markEnded(id.toString());
        if (state_->currentMeeting() && state_->currentMeeting()->id == id.toString()) {
            qDebug().noquote() << QStringLiteral("[WS] meeting_ended: user is in this meeting, force leaving");
            // The host's own end is already on its way out; everybody else
            // sees the room close and must be told why, as when the room
            // itself is dissolved.
            if (!leaving_) toast(QStringLiteral("会议已结束"), MeetingToast::warning);
            // Must follow the test of leaving_ above, since leaveMeeting() sets that flag itself.
            spawn(leaveMeeting(), QStringLiteral("meeting ended by the server"));
        }
    } else if (type == QLatin1String("ended_meetings_sync")) {
        QStringList ids;
        for (const QVariant& v : data.value(QStringLiteral("meetingIds")).toList()) ids.append(toStringOrEmpty(v));
        if (ids.isEmpty()) return;
        notifier_->markEndedBatch(ids);
        qDebug().noquote() << QStringLiteral("[WS] ended_meetings_sync: %1 meetings marked ended").arg(ids.size());
    }
}

// Returns the names by user id, empty without a meeting or on a failed answer. It also hands the
// room each member's id, even where no name is known: an item with userId "u1" and an empty
// displayName adds the id but no name.
QCoro::Task<QHash<QString, QString>> MeetingFloating::fetchParticipantNames() {
    QPointer<MeetingFloating> self(this);
    QHash<QString, QString> names;
    if (!state_->currentMeeting()) co_return names;
    auto asking = api_.getParticipants(state_->currentMeeting()->id);
    const ApiResultMap answer = co_await std::move(asking);
    if (!self || !MeetingApiService::succeeded(answer)) co_return names;
    QStringList ids;
    for (const QVariant& v : answer.value(QStringLiteral("data")).toList()) {
        const QVariantMap item = v.toMap();
        const QString userId = toStringOrEmpty(item.value(QStringLiteral("userId")));
        if (userId.isEmpty()) continue;
        ids.append(userId);
        const QString name = toStringOrEmpty(item.value(QStringLiteral("displayName")));
        if (!name.isEmpty()) names.insert(userId, repairParticipantName(name));
    }
    room_->addMemberIds(ids);
    co_return names;
}

QCoro::Task<void> MeetingFloating::refreshParticipantNames() {
    QPointer<MeetingFloating> self(this);
    if (!state_->currentMeeting()) co_return;
    const QString id = state_->currentMeeting()->id;
    auto fetching = fetchParticipantNames();
    const QHash<QString, QString> names = co_await std::move(fetching);
    // Names that come after the meeting was left or changed are dropped. An empty result also ends
    // here, without a second try.
    if (!self || names.isEmpty() || !state_->currentMeeting() || state_->currentMeeting()->id != id) co_return;
    room_->mergeUserNames(names);
    // A remote view whose user is not among the names means the server's list did not cover
    // everyone in the room yet.
    bool missing = false;
    for (const MeetingRemoteViewState& v : room_->remoteViews()) {
        if (!names.contains(v.userId)) missing = true;
    }
    if (!missing) co_return;
    // One more try after the delay: the second fetch merges what it gets and schedules no third.
    // runResets() cancels it when the meeting is left.
    namesRetry_ = Clock::instance().singleShot(kNamesRetryMs, [this, id] {
        // The inner coroutine takes the session and id as parameters, not captures: parameters are
        // kept in the coroutine's frame, while captures would vanish with the temporary lambda at
        // the end of this statement, before the await is over.
        spawn(
            [](QPointer<MeetingFloating> s, QString meetingId) -> QCoro::Task<void> {
                if (!s) co_return;
                auto again = s->fetchParticipantNames();
                const QHash<QString, QString> more = co_await std::move(again);
                if (!s || more.isEmpty() || !s->state_->currentMeeting() ||
                    s->state_->currentMeeting()->id != meetingId) {
                    co_return;
                }
                s->room_->mergeUserNames(more);
            }(QPointer<MeetingFloating>(this), id),
            QStringLiteral("meeting names again"));
    });
}

}  // namespace qv::meetings
