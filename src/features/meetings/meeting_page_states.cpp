/*
 * Holds the logic behind the meeting views: text and layout helpers, the lock switch, the lobby,
 * the invitation card and the room page. View calls spawn coroutines that ask MeetingApiService,
 * then hand a good answer to the shared MeetingFloating session, which enters and shows the
 * meeting. A refused join goes through MeetingJoinPrompt, which keeps a retry callback until the
 * view supplies a password. The views can be destroyed while a request is pending, so coroutines
 * that use their object after a wait hold a QPointer to it and stop when it is null.
 */
#include "features/meetings/meeting_page_states.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "core/base/spawn.h"
#include "core/sdk/payload_readers.h"
#include "features/meetings/meeting_floating.h"
#include "features/meetings/meeting_media_room.h"
#include "features/meetings/meeting_state.h"

namespace qv::meetings {
namespace {

// Accepts real strings only: a JSON number such as 123 gives "", not "123", so a field of the
// wrong type counts as missing.
QString textField(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Gives an empty map when "data" is absent or not a map, so callers can look up keys without
// checking the shape of the answer first.
QVariantMap dataMap(const ApiResultMap& answer) {
    const QVariant v = answer.value(QStringLiteral("data"));
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QString messageOr(const ApiResultMap& answer, const QString& fallback) {
    const QString m = toStringOrEmpty(answer.value(QStringLiteral("message")));
    return m.isEmpty() ? fallback : m;
}

}  // namespace

// Both times are turned to local time before their dates are compared, so the day changes at local
// midnight and not after 24 hours. With now at 00:10 on 5 March, a meeting made at 23:50 on 4
// March reads "昨天 23:50", and one from 3 March reads "3/3" and the time.
QString formatMeetingCardTime(qint64 createdAtMs, const QDateTime& now) {
    if (createdAtMs == 0) return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(createdAtMs).toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QString hm = at.toString(QStringLiteral("HH:mm"));
    if (at.date() == today) return hm;
    if (at.date() == today.addDays(-1)) return QStringLiteral("昨天 ") + hm;
    return QStringLiteral("%1/%2 ").arg(at.date().month()).arg(at.date().day()) + hm;
}

// Minutes are not folded into hours: 3725 seconds give 62 and 5, shown as "62:05". The width of 2
// is a minimum, so 6000 seconds show as "100:00".
QString formatMeetingDuration(qint64 seconds) {
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The checks run in order, and the tile count matters before the 900 limit does. At width 1000,
// two tiles give 2 columns, six give 3 and seven give 4; at width 700, seven tiles still give 3.
// Below 600 only a lone tile gets a single column.
int meetingGridColumns(qreal width, int tiles) {
    if (width < 600) return tiles <= 1 ? 1 : 2;
    if (tiles <= 2) return 2;
    if (width < 900) return 3;
    return tiles <= 6 ? 3 : 4;
}

// Two passes over the same list put the screens before the windows whatever order the platform
// reports; within each group that order is kept.
QList<MeetingShareChoice> meetingShareChoices(const QList<platform::RtcScreenSource>& sources) {
    using Type = platform::RtcScreenSource::Type;
    QList<MeetingShareChoice> out;
    for (const auto& s : sources) {
        if (s.type == Type::Screen) out.append({s.name + (s.mainScreen ? QStringLiteral("（主屏幕）") : QString()), s});
    }
    int windows = 0;
    for (const auto& s : sources) {
        if (s.type != Type::Window || s.minimized || s.name.isEmpty()) continue;
        // The counter moves only for windows that passed the filter above, so skipped ones do not
        // use up the limit. The eleventh usable window ends the loop before it is added.
        if (++windows > 10) break;
        out.append({s.name, s});
    }
    return out;
}

// An answer that holds an empty string means no password is wanted, while nullopt means the input
// was refused; callers must tell the two apart. Length is tested before content, so "12a" is told
// it is too short and "12a4" that only digits are allowed. The accepted answer is the trimmed
// text.
MeetingPasswordCheck checkSetupPassword(bool enabled, const QString& text) {
    if (!enabled) return {QString(), {}};
    const QString t = text.trimmed();
    if (t.isEmpty()) return {std::nullopt, QStringLiteral("请输入密码")};
    if (t.size() < 4) return {std::nullopt, QStringLiteral("密码至少4位")};
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(t).hasMatch()) return {std::nullopt, QStringLiteral("密码只能是数字")};
    return {t, {}};
}

// Only emptiness is checked here, not the length and digit rules of checkSetupPassword, so any
// other text goes on to the join request.
MeetingPasswordCheck checkPromptPassword(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return {std::nullopt, QStringLiteral("请输入会议密码")};
    return {t, {}};
}

// --- lock ---------------------------------------------------------------

MeetingLockController::MeetingLockController(MeetingApiService api, QObject* parent) : QObject(parent), api_(api) {}

// Changes only the local flag and its signal and sends no request. The room page uses it to take
// over the state the meeting already has, and toggle() to record a change that succeeded.
void MeetingLockController::setLocked(bool locked) {
    if (locked_ == locked) return;
    locked_ = locked;
    Q_EMIT isLockedChanged();
}

void MeetingLockController::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT busyChanged();
}

// Returns an error text or nullopt. The flag flips only after the service agrees, so a refusal
// leaves isLocked as it was and there is nothing to roll back.
QCoro::Task<std::optional<QString>> MeetingLockController::toggle(QString meetingId) {
    QPointer<MeetingLockController> self(this);
    // A second call during a request is turned away with a text, and confirm() shows that text as
    // an error toast. A QCoro task runs at once up to its first wait, so busy_ is already set when
    // the first call returns.
    if (busy_) co_return QStringLiteral("操作进行中");
    setBusy(true);
    // The direction is fixed before the wait, so the new state and the failure text match the
    // request that was sent even if setLocked() is called meanwhile.
    const bool locking = !locked_;
    const MeetingApiService api = api_;
    auto asking = locking ? api.lock(meetingId) : api.unlock(meetingId);
    const ApiResultMap answer = co_await std::move(asking);
    if (!self) co_return std::nullopt;
    setBusy(false);
    if (MeetingApiService::succeeded(answer)) {
        setLocked(locking);
        co_return std::nullopt;
    }
    co_return messageOr(answer, locking ? QStringLiteral("锁定会议失败") : QStringLiteral("解锁会议失败"));
}

void MeetingLockController::confirmChange(const QString& meetingId) {
    spawn(confirm(meetingId), QStringLiteral("meeting lock"));
}

QCoro::Task<void> MeetingLockController::confirm(QString meetingId) {
    QPointer<MeetingLockController> self(this);
    auto toggling = toggle(meetingId);
    const std::optional<QString> error = co_await std::move(toggling);
    // toggle() also returns nullopt when the controller was destroyed during the wait. Without
    // this check that would pass for success, and locked_ would be read from a dead object.
    if (!self) co_return;
    MeetingFloating& session = MeetingFloating::instance();
    if (error)
        session.toast(*error, MeetingToast::error);
    else
        session.toast(locked_ ? QStringLiteral("会议已锁定") : QStringLiteral("会议已解锁"), MeetingToast::success);
}

// --- join prompt --------------------------------------------------------

void MeetingJoinPrompt::providePassword(const QString& password) {
    // The callback is taken out before it runs, so one prompt gives at most one retry, and a
    // prompt raised by that retry can store its own callback without it being cleared here. An
    // empty password drops the callback and so ends the join.
    auto retry = std::exchange(retry_, nullptr);
    if (retry && !password.isEmpty()) retry(password);
}

bool MeetingJoinPrompt::askPasswordFor(const ApiResultMap& answer, std::function<void(QString)> retry) {
    const QString code = MeetingApiService::refusalCode(answer);
    const bool needed = code == QLatin1String(MeetingApiService::kPasswordNeeded);
    const bool wrong = code == QLatin1String(MeetingApiService::kPasswordWrong);
    if (!needed && !wrong) return false;
    // The callback must be stored before the signal goes out, because a directly connected view
    // may call providePassword() from inside the emit.
    retry_ = std::move(retry);
    Q_EMIT passwordPromptRequested(wrong);
    return true;
}

// --- lobby --------------------------------------------------------------

MeetingLobbyPageState::MeetingLobbyPageState(MeetingFloating* session, QObject* parent)
    : MeetingJoinPrompt(parent), session_(session ? session : &MeetingFloating::instance()) {
    // The room opens above the lobby: a meeting ended or left there belongs
    // in the history the lobby shows when it is seen again.
    MeetingState* state = &session_->state();
    // Passing this as the context object ends the connection with the lobby, so the lambda does
    // not run on a destroyed page.
    connect(state, &MeetingState::statusChanged, this, [this, state] {
        if (state->status() == MeetingStatus::idle) loadHistory();
    });
}

void MeetingLobbyPageState::loadHistory() { spawn(loadHistoryTask(), QStringLiteral("meeting history")); }

QCoro::Task<void> MeetingLobbyPageState::loadHistoryTask() {
    QPointer<MeetingLobbyPageState> self(this);
    loadingHistory_ = true;
    Q_EMIT loadingHistoryChanged();
    const MeetingApiService api = session_->api();
    auto asking = api.getHistory();
    const ApiResultMap answer = co_await std::move(asking);
    if (!self) co_return;
    const QVariant items = dataMap(answer).value(QStringLiteral("items"));
    QVariantList list;
    if (items.typeId() == QMetaType::QVariantList) {
        // An entry that is not a map becomes an empty one instead of being skipped, so positions
        // stay the same as in the answer. joinHistoryItem() then ignores such a row because it has
        // no status.
        for (const QVariant& v : items.toList()) list.append(v.toMap());
    }
    // List and flag are both set before either signal, so a view that reads them on the first
    // signal sees the finished state.
    history_ = list;
    loadingHistory_ = false;
    Q_EMIT historyChanged();
    Q_EMIT loadingHistoryChanged();
}

void MeetingLobbyPageState::joinByCode(const QString& code) {
    spawn(joinByCodeTask(code, QString()), QStringLiteral("meeting join by code"));
}

QCoro::Task<void> MeetingLobbyPageState::joinByCodeTask(QString code, QString password) {
    QPointer<MeetingLobbyPageState> self(this);
    const QString trimmed = code.trimmed();
    // This return comes before joining_ is set, so there is no flag to take back.
    if (trimmed.isEmpty()) {
        session_->toast(QStringLiteral("请输入会议码或房间号"), MeetingToast::warning);
        co_return;
    }
    joining_ = true;
    Q_EMIT joiningChanged();
    const MeetingApiService api = session_->api();
    auto asking = api.joinByCode(trimmed, password);
    const ApiResultMap answer = co_await std::move(asking);
    if (!self) co_return;
    // The flag falls before the answer is handled, so joining is false while the password prompt
    // is open; a retry raises it again for its own request.
    joining_ = false;
    Q_EMIT joiningChanged();
    // The callback may sit in the prompt for a long time, so it holds the QPointer and its own
    // copy of the code. A retry runs the whole task again with the password added, and another
    // refusal can prompt again.
    auto handling = onJoinAnswer(answer, [self, code](QString pw) {
        if (self) spawn(self->joinByCodeTask(code, pw), QStringLiteral("meeting join by code"));
    });
    co_await std::move(handling);
}

void MeetingLobbyPageState::joinHistoryItem(int index) {
    // value() gives an empty variant for an index out of range, which ends in the same return as a
    // row without a status. Only status 0 can be joined; the fallback of 1 keeps an unreadable
    // status out.
    const QVariantMap item = history_.value(index).toMap();
    const QVariant status = item.value(QStringLiteral("status"));
    if (status.isNull() || toIntOr(status, 1) != 0) return;
    spawn(joinItemTask(toStringOrEmpty(item.value(QStringLiteral("id"))), QString()),
          QStringLiteral("meeting join from history"));
}

QCoro::Task<void> MeetingLobbyPageState::joinItemTask(QString id, QString password) {
    QPointer<MeetingLobbyPageState> self(this);
    if (id.isEmpty()) co_return;
    const MeetingApiService api = session_->api();
    auto asking = api.join(id, password);
    const ApiResultMap answer = co_await std::move(asking);
    if (!self) co_return;
    auto handling = onJoinAnswer(answer, [self, id](QString pw) {
        if (self) spawn(self->joinItemTask(id, pw), QStringLiteral("meeting join from history"));
    });
    co_await std::move(handling);
}

// Shared end of both lobby joins. The arguments are taken by value because the coroutine can
// outlive the caller's objects. On a refusal the password prompt has first claim, and the error
// toast is for what it does not handle.
QCoro::Task<void> MeetingLobbyPageState::onJoinAnswer(ApiResultMap answer, std::function<void(QString)> retry) {
    QPointer<MeetingLobbyPageState> self(this);
    if (MeetingApiService::succeeded(answer)) {
        MeetingFloating* session = session_;
        auto entering = session->enterFromJoinAnswer(dataMap(answer), std::nullopt);
        co_await std::move(entering);
        // The session pointer was copied before the wait, so self is needed only to decide on
        // showing: if the lobby went away while the meeting was being entered, the meeting is not
        // brought up.
        if (self) session->showMeeting();
        co_return;
    }
    if (askPasswordFor(answer, std::move(retry))) co_return;
    session_->toast(messageOr(answer, QStringLiteral("加入失败")), MeetingToast::error);
}

bool MeetingLobbyPageState::mayCreate() const {
    if (session_->isOperator()) return true;
    session_->toast(QStringLiteral("仅运营号可以创建会议"), MeetingToast::warning);
    return false;
}

void MeetingLobbyPageState::createMeeting(const QString& title, int type, const QString& password) {
    spawn(createTask(title, type, password), QStringLiteral("meeting create"));
}

QCoro::Task<void> MeetingLobbyPageState::createTask(QString title, int type, QString password) {
    QPointer<MeetingLobbyPageState> self(this);
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty()) co_return;
    const MeetingApiService api = session_->api();
    // Any type other than 1 is sent as 0. A title that is blank after trimming never gets this far
    // and ends without a message.
    auto asking = api.create(trimmed, type == 1 ? 1 : 0, password);
    const ApiResultMap answer = co_await std::move(asking);
    if (!self) co_return;
    if (!MeetingApiService::succeeded(answer)) {
        session_->toast(messageOr(answer, QStringLiteral("创建失败")), MeetingToast::error);
        co_return;
    }
    MeetingFloating* session = session_;
    // Passes true where the join path passes nullopt, since the user who creates the meeting is
    // known to be its creator.
    auto entering = session->enterFromJoinAnswer(dataMap(answer), true);
    co_await std::move(entering);
    if (self) session->showMeeting();
}

// --- invitation card ----------------------------------------------------

MeetingInvitationCardState::MeetingInvitationCardState(const QString& content, const QString& senderName,
                                                       MeetingFloating* session, QObject* parent)
    : MeetingJoinPrompt(parent), session_(session ? session : &MeetingFloating::instance()) {
    // Content that is not a JSON object gives an empty map. All fields are then empty, and the
    // missing "active" status makes the card start as ended, so it neither subscribes nor polls.
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    const QVariantMap map = doc.isObject() ? doc.object().toVariantMap() : QVariantMap();
    meetingId_ = textField(map, "meetingId");
    rawTitle_ = textField(map, "title");
    // The placeholder is for display only. rawTitle_ keeps what the card really said, so
    // joinTask() cannot hand the placeholder to the session as the meeting's title.
    title_ = map.contains(QStringLiteral("title")) ? rawTitle_ : QStringLiteral("未命名会议");
    code_ = textField(map, "meetingCode");
    const QString creator = textField(map, "creatorName");
    const QString sender = senderName.isEmpty() ? QStringLiteral("有人") : senderName;
    // The creator is named only when known and different from the sender. Sender A with creator B
    // gives "A邀请你加入B发起的会议"; when A is also the creator it gives "A邀请你加入会议".
    inviteLine_ = !creator.isEmpty() && creator != senderName
                      ? sender + QStringLiteral("邀请你加入") + creator + QStringLiteral("发起的会议")
                      : sender + QStringLiteral("邀请你加入会议");
    MeetingStatusNotifier& notifier = session_->notifier();
    ended_ = textField(map, "status") != QLatin1String("active") ||
             (!meetingId_.isEmpty() && notifier.isMeetingEnded(meetingId_));
    // The subscription is made before the poll starts, so an end announced while the request is
    // running reaches the card. Cards that are already ended or have no id need neither.
    if (!ended_ && !meetingId_.isEmpty()) {
        endedSubscription_ = connect(&notifier, &MeetingStatusNotifier::meetingEnded, this, [this](const QString& id) {
            if (id == meetingId_) setEnded();
        });
        spawn(poll(), QStringLiteral("meeting card status"));
    }
}

// Ending is one way: nothing sets ended_ back to false, so the subscription has no further use and
// is dropped. The early return keeps endedChanged to one emission.
void MeetingInvitationCardState::setEnded() {
    if (ended_) return;
    ended_ = true;
    disconnect(endedSubscription_);
    Q_EMIT endedChanged();
}

QCoro::Task<void> MeetingInvitationCardState::poll() {
    MeetingStatusNotifier* notifier = &session_->notifier();
    const QString id = meetingId_;
    if (notifier->wasPolledRecently(id)) co_return;
    // The mark is set before the request, not after the answer, so other cards of the same meeting
    // that check during the wait can skip their own request.
    notifier->markStatusPolled(id);
    const MeetingApiService api = session_->api();
    auto asking = api.getDetails(id);
    const ApiResultMap answer = co_await std::move(asking);
    // From here on only notifier and the copied id are used, not the card, so no QPointer is
    // needed and the result still counts if the card is gone. A failed answer or a missing status
    // leaves the meeting as it was.
    if (!MeetingApiService::succeeded(answer)) co_return;
    const QVariant status = dataMap(answer).value(QStringLiteral("status"));
    if (!status.isNull() && toIntOr(status, 1) != 0) notifier->markEnded(id);
}

// The order of the checks decides the outcome: an ended card only says so, a card without an id
// does nothing, a different current meeting blocks the join with a warning, and the same one is
// just shown. Only a user in no meeting sends a join.
void MeetingInvitationCardState::tap() {
    if (ended_) {
        session_->toast(QStringLiteral("会议已结束"), MeetingToast::info);
        return;
    }
    if (meetingId_.isEmpty()) return;
    const auto& current = session_->state().currentMeeting();
    if (current && current->id != meetingId_) {
        session_->toast(QStringLiteral("当前正在「") + current->title + QStringLiteral("」会议中"),
                        MeetingToast::warning);
        return;
    }
    if (current) {
        // Already in it: show it, not a second join of the same meeting.
        session_->showMeeting();
        return;
    }
    spawn(joinTask(QString()), QStringLiteral("meeting join from a card"));
}

QCoro::Task<void> MeetingInvitationCardState::joinTask(QString password) {
    QPointer<MeetingInvitationCardState> self(this);
    MeetingFloating* session = session_;
    const QString id = meetingId_;
    const QString cardCode = code_;
    const QString cardTitle = rawTitle_;
    const MeetingApiService api = session->api();
    auto asking = api.join(id, password);
    const ApiResultMap answer = co_await std::move(asking);
    if (!self) co_return;
    if (MeetingApiService::succeeded(answer)) {
        MeetingJoinAnswer f = MeetingJoinAnswer::read(dataMap(answer));
        // The id that was asked for wins over whatever the answer carries. Code and title are the
        // other way round: the card's values only fill in what the answer left empty.
        f.id = id;
        if (f.code.isEmpty()) f.code = cardCode;
        if (f.title.isEmpty()) f.title = cardTitle;
        auto asking = session->isOwnUserId(f.creatorId);
        const bool creator = co_await std::move(asking);
        // The lookup of the user's own id is a second wait, so the card has to be checked again;
        // the check after the join request does not cover it.
        if (!self) co_return;
        session->enterMeeting(f, creator);
        session->showMeeting();
        co_return;
    }
    if (askPasswordFor(answer, [self](QString pw) {
            if (self) spawn(self->joinTask(pw), QStringLiteral("meeting join from a card"));
        })) {
        co_return;
    }
    session->toast(messageOr(answer, QStringLiteral("加入失败")), MeetingToast::error);
}

// --- room page ----------------------------------------------------------

MeetingRoomPageState::MeetingRoomPageState(MeetingFloating* session, QObject* parent)
    : QObject(parent),
      session_(session ? session : &MeetingFloating::instance()),
      lock_(new MeetingLockController(session_->api(), this)) {
    // The page copies the meeting's details once, which is why the matching properties are
    // CONSTANT, and they stay readable after the session drops the meeting. With no current
    // meeting the id stays empty and hasMeeting() is false.
    const auto& meeting = session_->state().currentMeeting();
    if (meeting) {
        meetingId_ = meeting->id;
        title_ = meeting->title;
        code_ = meeting->code;
        type_ = meeting->type;
        creator_ = meeting->isCreator;
        lock_->setLocked(meeting->isLocked);
    }
    MeetingMediaRoom& room = session_->room();
    // The page's camera flag is derived from two room values, so both signals run this. A camera
    // switched on before the room is entered shows as off until inRoom becomes true.
    auto mirror = [this, &room] {
        const bool on = room.inRoom() && room.cameraOn();
        if (pageCameraOn_ != on) {
            pageCameraOn_ = on;
            Q_EMIT pageCameraOnChanged();
        }
    };
    connect(&room, &MeetingMediaRoom::cameraOnChanged, this, mirror);
    connect(&room, &MeetingMediaRoom::inRoomChanged, this, mirror);
    connect(&room, &MeetingMediaRoom::memberIdsChanged, this, &MeetingRoomPageState::countTextChanged);
    connect(&session_->state(), &MeetingState::durationSecondsChanged, this,
            &MeetingRoomPageState::durationTextChanged);
    // Run once by hand to pick up a room that is already joined, since no change signal would come
    // for it. The audience check needs type_ and creator_ from above; a non-creator in a live
    // meeting starts with the microphone shown as off.
    mirror();
    if (isAudience()) pageMicOn_ = false;
}

void MeetingRoomPageState::start() {
    if (!hasMeeting()) return;
    spawn(session_->startRoom(), QStringLiteral("meeting room start"));
}

QString MeetingRoomPageState::countText() const {
    const int n = session_->room().memberCount();
    return isLive() ? QStringLiteral("%1 在线").arg(n) : QStringLiteral("%1 人").arg(n);
}

QString MeetingRoomPageState::durationText() const {
    return formatMeetingDuration(session_->state().durationSeconds());
}

// Moves only the shown state and leaves the room's microphone alone, unlike toggleMic(), which
// changes both.
void MeetingRoomPageState::setPageMicOn(bool on) {
    if (pageMicOn_ == on) return;
    pageMicOn_ = on;
    Q_EMIT pageMicOnChanged();
}

void MeetingRoomPageState::toggleMic() {
    if (micLock_->microphoneLocked()) return;
    pageMicOn_ = !pageMicOn_;
    Q_EMIT pageMicOnChanged();
    session_->room().toggleMicrophone();
}

void MeetingRoomPageState::toggleCamera() { session_->room().toggleCamera(); }

void MeetingRoomPageState::toggleScreenShare() {
    MeetingMediaRoom& room = session_->room();
    if (room.isScreenSharing()) {
        room.stopScreenShare();
        return;
    }
    const auto sources = room.listScreenSources();
    if (sources.isEmpty()) return;
    // The choices are kept in the same order as the labels sent to the view, because
    // startShareAt() gets back nothing but a position in that list.
    choices_ = meetingShareChoices(sources);
    QVariantList labels;
    for (const auto& c : choices_) labels.append(QVariantMap{{QStringLiteral("label"), c.label}});
    Q_EMIT screenSourcesReady(labels);
}

void MeetingRoomPageState::startShareAt(int index) {
    // Also covers a call before any picker was opened, when choices_ is still empty, and a
    // negative index.
    if (index < 0 || index >= choices_.size()) return;
    session_->room().startScreenShare(choices_.at(index).source);
}

void MeetingRoomPageState::setLeaving() {
    if (leaving_) return;
    leaving_ = true;
    Q_EMIT isLeavingChanged();
}

// Does not end or leave anything for a creator: it emits hostActionsRequested, and the view then
// calls leave() or end().
void MeetingRoomPageState::leaveOrEnd() {
    if (leaving_ || !session_->state().currentMeeting()) return;
    if (!creator_) {
        leave();
        return;
    }
    Q_EMIT hostActionsRequested();
}

void MeetingRoomPageState::leave() {
    if (leaving_ || !session_->state().currentMeeting()) return;
    // Set before the spawn so that a second tap on any of the exits is ignored. Nothing in this
    // class clears the flag again.
    setLeaving();
    spawn(session_->leave(), QStringLiteral("meeting leave"));
}

void MeetingRoomPageState::end() {
    if (leaving_ || !session_->state().currentMeeting()) return;
    setLeaving();
    // The session is passed as a parameter and not captured: a parameter is copied into the
    // coroutine's frame, while captures would live in the temporary lambda, which is gone once
    // this statement ends.
    spawn(
        [](MeetingFloating* s) -> QCoro::Task<void> {
            auto ending = s->end();
            co_await std::move(ending);
        }(session_),
        QStringLiteral("meeting end"));
}

void MeetingRoomPageState::minimize() { session_->minimize(); }

void MeetingRoomPageState::shareTo(const QVariantMap& conversation) {
    if (!session_->state().currentMeeting()) return;
    const QString to = toStringOrEmpty(conversation.value(QStringLiteral("id")));
    if (to.isEmpty()) return;
    const QVariantMap frame{{QStringLiteral("type"), QStringLiteral("meeting_share")},
                            {QStringLiteral("meetingId"), session_->state().currentMeeting()->id},
                            {QStringLiteral("toConversationId"), to}};
    // The toast reflects only whether sendFrame() took the frame; no reply to the share is awaited
    // here.
    if (session_->sendFrame(frame)) {
        session_->toast(QStringLiteral("会议已分享"), MeetingToast::success);
    } else {
        session_->toast(QStringLiteral("分享失败，请检查网络连接"), MeetingToast::error);
    }
}

}  // namespace qv::meetings
