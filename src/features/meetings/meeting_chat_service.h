#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include <qcoro/qcorotask.h>

#include "features/meetings/meeting_api_service.h"

namespace qv::meetings {

class MeetingFloating;
class MeetingFrameChannel;

struct MeetingChatMessage {
    QString senderId;
    QString senderName;
    QString content;
    qint64 timestamp = 0;  // seconds; 0 when the server gave none

    // The message of a frame or a history item; none when a key has the
    // wrong type.
    static std::optional<MeetingChatMessage> read(const QVariantMap& map);
    bool operator==(const MeetingChatMessage&) const = default;
};

// The local hour and minute of a message's second, "" for 0.
QString meetingChatTime(qint64 timestampSeconds);

// The chat of the meeting as rows, oldest first. It only grows by inserted
// rows (or is emptied), so that a long meeting costs each observer one row
// per message, never a copy of the whole conversation.
class MeetingChatMessageModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { SenderIdRole = Qt::UserRole + 1, SenderNameRole, ContentRole, TimestampRole, TimeTextRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<MeetingChatMessage>& messages() const { return messages_; }
    void append(const MeetingChatMessage& message);
    void replaceAll(const QList<MeetingChatMessage>& messages);
    void clear();

Q_SIGNALS:
    void countChanged();

private:
    QList<MeetingChatMessage> messages_;
};

// The one holder of the current meeting's chat: the history when the room
// opens, then the server's echoes of every participant's message, the
// unread count while the panel is closed, and the way out for new ones.
// UI thread.
class MeetingChatService : public QObject {
    Q_OBJECT
    Q_PROPERTY(qv::meetings::MeetingChatMessageModel* messages READ messageModel CONSTANT)
    Q_PROPERTY(int unread READ unread NOTIFY unreadChanged)
    Q_PROPERTY(bool panelOpen READ panelOpen NOTIFY panelOpenChanged)
public:
    static constexpr int kMaxLength = 200;

    static MeetingChatService& instance();
    explicit MeetingChatService(MeetingFrameChannel* channel = nullptr, MeetingApiService api = MeetingApiService(),
                                QObject* parent = nullptr);

    // Resets with every road out of the meeting.
    void attachTo(MeetingFloating& session);

    // A new meeting id drops the old chat, loads the history and only then
    // takes live frames; the held id again keeps everything.
    QCoro::Task<void> start(QString meetingId);
    Q_INVOKABLE void startFor(const QString& meetingId);
    QCoro::Task<void> loadHistory(QString meetingId);
    // False when the trimmed text is empty (nothing is sent).
    Q_INVOKABLE bool send(const QString& meetingId, const QString& text);
    Q_INVOKABLE void setPanelOpen(bool open);
    void reset();
    void onMessage(const QVariantMap& event);

    MeetingChatMessageModel* messageModel() { return &model_; }
    const QList<MeetingChatMessage>& messages() const { return model_.messages(); }
    int unread() const { return unread_; }
    bool panelOpen() const { return panelOpen_; }
    const std::optional<QString>& meetingId() const { return meetingId_; }
    const std::optional<QString>& myUserId() const { return myUserId_; }
    bool subscribed() const { return bool(subscription_); }

Q_SIGNALS:
    void unreadChanged();
    void panelOpenChanged();

private:
    void setUnread(int unread);
    MeetingFrameChannel* channel_;
    MeetingApiService api_;
    MeetingChatMessageModel model_;
    int unread_ = 0;
    bool panelOpen_ = false;
    std::optional<QString> meetingId_;
    std::optional<QString> myUserId_;
    QMetaObject::Connection subscription_;
    quint64 generation_ = 0;
};

}  // namespace qv::meetings
