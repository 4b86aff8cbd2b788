#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include <qcoro/qcorotask.h>

#include "im/api/chat_transport.h"

namespace qv {

class ApiClient;

// The state of the friend requests page ("新的朋友"): the pending requests
// and every request record, accept, reject once or for good, and live
// reloads on friend events. Which requests are the user's own is decided
// by the signed-in user's id: the real-time user info once it has arrived,
// the stored user id before that.
class FriendRequestsPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool pendingLoading READ pendingLoading NOTIFY changed)
    Q_PROPERTY(bool historyLoading READ historyLoading NOTIFY changed)
    // Rows: {id, isMine, name, avatar, subtitle, status, statusKind}.
    Q_PROPERTY(QVariantList pendingRows READ pendingRows NOTIFY changed)
    Q_PROPERTY(QVariantList historyRows READ historyRows NOTIFY changed)
    Q_PROPERTY(QString currentUserId READ currentUserId CONSTANT)

public:
    // currentUserId empty: taken from the real-time user info, else the
    // stored "userId".
    explicit FriendRequestsPageState(QObject* parent = nullptr, ApiClient* api = nullptr,
                                     QString currentUserId = QString(), bool autoStart = true);
    ~FriendRequestsPageState() override;

    // The connection an accepted request asks the conversation list again
    // on, handed once (the view's element hands its engine's); without one
    // nothing is asked.
    void attach(std::shared_ptr<ChatTransport> transport) {
        if (transport) transport_ = std::move(transport);
    }
    Q_INVOKABLE void start();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void accept(const QString& requestId);
    Q_INVOKABLE void reject(const QString& requestId, bool permanent);

    QCoro::Task<void> loadPending();
    QCoro::Task<void> loadHistory();
    QCoro::Task<void> acceptRequest(QString requestId);
    QCoro::Task<void> rejectRequest(QString requestId, bool permanent);

    bool pendingLoading() const { return pendingLoading_; }
    bool historyLoading() const { return historyLoading_; }
    QVariantList pending() const { return pending_; }
    QVariantList history() const { return history_; }
    QVariantList pendingRows() const;
    QVariantList historyRows() const;
    QString currentUserId() const { return currentUserId_; }

    // The row values of one request.
    static QVariantMap rowFor(const QVariantMap& request, const QString& currentUserId);

Q_SIGNALS:
    void changed();
    // type: "success", "error", "info".
    void toastRequested(const QString& message, const QString& type);

private:
    ApiClient* api_;
    std::shared_ptr<ChatTransport> transport_ = std::make_shared<NoChatTransport>();
    QString currentUserId_;
    bool started_ = false;
    bool pendingLoading_ = true;
    bool historyLoading_ = true;
    QVariantList pending_;
    QVariantList history_;
    QMetaObject::Connection subscription_;
};

}  // namespace qv
