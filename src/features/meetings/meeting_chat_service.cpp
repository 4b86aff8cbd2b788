/*
 * Keeps the chat of one meeting at a time. start() resets the old state, reads the own user id,
 * loads the history over the API and then connects onMessage to the frame channel. Text handed to
 * send() goes to the channel and is not added to the model; rows come from the history and from
 * arriving frames. reset() raises generation_, and a coroutine of start() or loadHistory() that
 * resumes to another value stops without touching the state.
 */
#include "features/meetings/meeting_chat_service.h"

#include <QDateTime>
#include <QPointer>

#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "features/meetings/meeting_floating.h"
#include "features/meetings/meeting_frame_channel.h"

namespace qv::meetings {

// All keys go through one reader, so the single malformed() check at the end covers them together.
std::optional<MeetingChatMessage> MeetingChatMessage::read(const QVariantMap& map) {
    MeetingFrameReader r(map);
    MeetingChatMessage m;
    m.senderId = r.text("senderId");
    m.senderName = r.text("senderName", QStringLiteral("未知用户"));
    m.content = r.text("content");
    m.timestamp = r.number("timestamp");
    // The text is dropped; the read only lets a meetingId of the wrong type count as malformed.
    r.text("meetingId");
    if (r.malformed()) return std::nullopt;
    return m;
}

QString meetingChatTime(qint64 timestampSeconds) {
    // Without this a message with no time would show the epoch's local time, 08:00 at UTC+8.
    if (timestampSeconds == 0) return {};
    return QDateTime::fromSecsSinceEpoch(timestampSeconds).toLocalTime().toString(QStringLiteral("HH:mm"));
}

int MeetingChatMessageModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a row has no children, so a valid parent has none to report.
    return parent.isValid() ? 0 : int(messages_.size());
}

QVariant MeetingChatMessageModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= messages_.size()) return {};
    const MeetingChatMessage& m = messages_.at(index.row());
    switch (role) {
        case SenderIdRole:
            return m.senderId;
        case SenderNameRole:
            return m.senderName;
        case ContentRole:
            return m.content;
        case TimestampRole:
            return m.timestamp;
        case TimeTextRole:
            return meetingChatTime(m.timestamp);
        default:
            return {};
    }
}

QHash<int, QByteArray> MeetingChatMessageModel::roleNames() const {
    return {{SenderIdRole, "senderId"},
            {SenderNameRole, "senderName"},
            {ContentRole, "content"},
            {TimestampRole, "timestamp"},
            {TimeTextRole, "timeText"}};
}

void MeetingChatMessageModel::append(const MeetingChatMessage& message) {
    // The new row's index is the size before the append: with 3 messages held, row 3 is announced.
    const int row = int(messages_.size());
    beginInsertRows({}, row, row);
    messages_.append(message);
    endInsertRows();
    Q_EMIT countChanged();
}

void MeetingChatMessageModel::replaceAll(const QList<MeetingChatMessage>& messages) {
    // Observers see the old rows removed and then the new ones inserted. An empty list leaves it
    // at the clear.
    clear();
    if (messages.isEmpty()) return;
    beginInsertRows({}, 0, int(messages.size()) - 1);
    messages_ = messages;
    endInsertRows();
    Q_EMIT countChanged();
}

void MeetingChatMessageModel::clear() {
    // An empty list would announce the range 0 to -1, which is no valid row range.
    if (messages_.isEmpty()) return;
    beginRemoveRows({}, 0, int(messages_.size()) - 1);
    messages_.clear();
    endRemoveRows();
    Q_EMIT countChanged();
}

MeetingChatService& MeetingChatService::instance() {
    static auto* service = new MeetingChatService();
    return *service;
}

// A null channel means the process-wide one. The service keeps a plain pointer, so the channel
// must outlive its use here.
MeetingChatService::MeetingChatService(MeetingFrameChannel* channel, MeetingApiService api, QObject* parent)
    : QObject(parent), channel_(channel ? channel : &MeetingFrameChannel::instance()), api_(api) {}

void MeetingChatService::attachTo(MeetingFloating& session) {
    // The callback stays registered with the session, so it holds the service weakly and does
    // nothing once that is gone.
    QPointer<MeetingChatService> self(this);
    session.registerReset(QStringLiteral("meeting chat"), [self] {
        if (self) self->reset();
    });
}

void MeetingChatService::startFor(const QString& meetingId) {
    spawn(start(meetingId), QStringLiteral("meeting chat start"));
}

// The id is taken by value because the coroutine runs on after the caller's string may be gone.
QCoro::Task<void> MeetingChatService::start(QString meetingId) {
    QPointer<MeetingChatService> self(this);
    if (meetingId_ && *meetingId_ == meetingId) co_return;
    reset();
    // Read after reset(), which has just raised it; a value taken earlier would stop this
    // coroutine at its first check.
    const quint64 generation = generation_;
    // Set before the first await, so a second start() with the same id returns at once while this
    // one is still loading.
    meetingId_ = meetingId;
    auto reading = channel_->ownUserId();
    const std::optional<QString> own = co_await std::move(reading);
    if (!self || generation_ != generation) co_return;
    myUserId_ = own;
    auto loading = loadHistory(meetingId);
    co_await std::move(loading);
    // A reset (the meeting left) or another meeting while the history came
    // owns the service now.
    if (!self || generation_ != generation) co_return;
    subscription_ = connect(channel_, &MeetingFrameChannel::frameArrived, this, &MeetingChatService::onMessage);
}

QCoro::Task<void> MeetingChatService::loadHistory(QString meetingId) {
    QPointer<MeetingChatService> self(this);
    // loadHistory() can also be called on its own, so it makes its own check against a reset
    // during the request.
    const quint64 generation = generation_;
    auto asking = api_.getChatHistory(meetingId);
    const ApiResultMap answer = co_await std::move(asking);
    if (!self || generation_ != generation) co_return;
    const auto fail = [](const QString& error) {
        debugConsolePrint(QStringLiteral("[MeetingChatService] 加载聊天历史失败: ") + error);
    };
    if (!MeetingApiService::succeeded(answer)) {
        fail(answer.value(QStringLiteral("message")).toString());
        co_return;
    }
    const QVariant data = answer.value(QStringLiteral("data"));
    // Missing or null data counts as no history and is not logged as a failure.
    if (!data.isValid() || data.isNull()) co_return;
    if (data.typeId() != QMetaType::QVariantList) {
        fail(QStringLiteral("data is not a list"));
        co_return;
    }
    QList<MeetingChatMessage> loaded;
    for (const QVariant& item : data.toList()) {
        // One bad item gives up the whole history. The rows are gathered in a local list first, so
        // the model is untouched until all of them have parsed.
        const auto message =
            item.typeId() == QMetaType::QVariantMap ? MeetingChatMessage::read(item.toMap()) : std::nullopt;
        if (!message) {
            fail(QStringLiteral("malformed history item"));
            co_return;
        }
        loaded.append(*message);
    }
    if (!loaded.isEmpty()) model_.replaceAll(loaded);
}

bool MeetingChatService::send(const QString& meetingId, const QString& text) {
    // The trimmed text is what leaves: "  hi " is sent as "hi".
    const QString content = text.trimmed();
    if (content.isEmpty()) return false;
    channel_->send({{QStringLiteral("type"), QStringLiteral("meeting_chat")},
                    {QStringLiteral("meetingId"), meetingId},
                    {QStringLiteral("content"), content}});
    return true;
}

void MeetingChatService::setPanelOpen(bool open) {
    if (panelOpen_ != open) {
        panelOpen_ = open;
        Q_EMIT panelOpenChanged();
    }
    // Stands outside the change check, so opening an already open panel clears the count too.
    if (open) setUnread(0);
}

void MeetingChatService::reset() {
    // Makes a start() or loadHistory() that is still awaiting stop when it resumes.
    ++generation_;
    disconnect(subscription_);
    // subscribed() reads this handle, so an empty one makes it false.
    subscription_ = {};
    meetingId_.reset();
    myUserId_.reset();
    setPanelOpen(false);
    model_.clear();
    setUnread(0);
}

void MeetingChatService::onMessage(const QVariantMap& event) {
    if (event.value(QStringLiteral("type")).toString() != QLatin1String("meeting_chat")) return;
    const QVariant id = event.value(QStringLiteral("meetingId"));
    // Without a held meeting nothing matches. The id must be a string: a number 42 is not taken
    // for "42".
    if (!meetingId_ || id.typeId() != QMetaType::QString || id.toString() != *meetingId_) return;
    const auto message = MeetingChatMessage::read(event);
    if (!message) {
        debugConsolePrint(QStringLiteral("[MeetingChatService] 丢弃格式错误的消息"));
        return;
    }
    model_.append(*message);
    // While the own id is unknown each message counts as someone else's. With the panel closed and
    // 2 unread, a message from another sender makes it 3 and an own one leaves it at 2.
    if ((!myUserId_ || message->senderId != *myUserId_) && !panelOpen_) setUnread(unread_ + 1);
}

void MeetingChatService::setUnread(int unread) {
    if (unread_ == unread) return;
    unread_ = unread;
    Q_EMIT unreadChanged();
}

}  // namespace qv::meetings
