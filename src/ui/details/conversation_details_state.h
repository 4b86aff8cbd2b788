#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMap>
#include <QObject>
#include <QQmlParserStatus>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "im/api/conversation_settings.h"
#include "im/api/conversation_store.h"
#include "im/api/message_history.h"
#include "im/conversations/conversation_api.h"
#include "ui/kit/toasts.h"

namespace qv::ui {

// The "会话详情" page of a one-to-one or official-account conversation:
// the peer's header, the remark, pin and mute, and clearing the history on
// the server and in the local store.
//
// Pin, mute and the remark are optimistic: the page shows the new value at
// once and the command goes out without waiting (nothing is rolled back).
// Clearing counts as done only when the server said so in a reply it could
// read and the local store took every step; anything else shows the failure
// toast and leaves the local messages and row as they were (as far as the
// failing step allows). Store steps started before the page closed still
// finish; only the page's own updates and toasts are skipped.
class ConversationDetailsState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The chat page's conversation map; setting it reads the fields again.
    Q_PROPERTY(QVariantMap conversation READ conversation WRITE setConversation NOTIFY changed)
    // Told "onHistoryCleared(conversationId)" after a clear that succeeded,
    // when it still exists (the chat page's state).
    Q_PROPERTY(QObject* historyListener READ historyListener WRITE setHistoryListener NOTIFY historyListenerChanged)
    Q_PROPERTY(QString conversationId READ conversationId NOTIFY changed)
    Q_PROPERTY(bool pinned READ pinned NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(QString remark READ remark NOTIFY changed)
    // The remark row's value: the remark, else "未设置".
    Q_PROPERTY(QString remarkLabel READ remarkLabel NOTIFY changed)
    Q_PROPERTY(QString peerId READ peerId NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    // The header's name: displayName when not empty, else the peer id.
    Q_PROPERTY(QString headerName READ headerName NOTIFY changed)
    Q_PROPERTY(bool clearing READ clearing NOTIFY changed)

public:
    static constexpr int kRemarkMaxLength = 20;
    // From this length on the remark counter turns red.
    static constexpr int kRemarkWarnLength = 18;

    // Made in QML: the table, its commands, the stored messages and the
    // server's history of its engine's services (before QML starts to build
    // it, the no-op ones), the application's toast.
    explicit ConversationDetailsState(QObject* parent = nullptr);
    // What the page reads and writes: the conversations table, the settings
    // it changes, the stored messages, the server's history and where its
    // toasts go.
    ConversationDetailsState(std::shared_ptr<ConversationStore> store, std::shared_ptr<ConversationSettings> settings,
                             std::shared_ptr<MessageHistory> history, std::shared_ptr<ServerHistory> server,
                             std::shared_ptr<Toasts> toasts, QObject* parent = nullptr);

    const QVariantMap& conversation() const { return conversation_; }
    void setConversation(const QVariantMap& conversation);
    QObject* historyListener() const { return historyListener_; }
    void setHistoryListener(QObject* listener);
    const QString& conversationId() const { return conversationId_; }
    bool pinned() const { return pinned_; }
    bool muted() const { return muted_; }
    const QString& remark() const { return remark_; }
    QString remarkLabel() const;
    const QString& peerId() const { return peerId_; }
    const QString& avatarUrl() const { return avatarUrl_; }
    const QString& displayName() const { return displayName_; }
    QString headerName() const { return displayName_.isEmpty() ? peerId_ : displayName_; }
    bool clearing() const { return clearing_; }

    // The page is shown: the local row decides pin, mute and remark.
    Q_INVOKABLE void start();
    Q_INVOKABLE void togglePinned(bool value);
    Q_INVOKABLE void toggleMuted(bool value);
    // The remark dialog's "确定" with the field's text.
    Q_INVOKABLE void saveRemark(const QString& text);
    Q_INVOKABLE static bool remarkCounterWarns(int length) { return length >= kRemarkWarnLength; }
    // The confirmed "清空": nothing without a conversation id or while a
    // clear runs.
    Q_INVOKABLE void clearHistory();

    // Tasks of the page still running (tests).
    int tasksInFlight() const { return *inFlight_; }

    void classBegin() override;
    void componentComplete() override {}

Q_SIGNALS:
    void changed();
    void historyListenerChanged();
    // The keys the chat page takes over (the remark under both names).
    void conversationUpdated(const QVariantMap& conversation);
    void historyCleared(const QString& conversationId);
    // A clear has ended, done or not (views and tests).
    void clearFinished(bool cleared);

private:
    QCoro::Task<void> loadRow(QString conversationId);
    // Static, so that it runs to its end after the page has gone: the
    // state is touched only while self is alive.
    static QCoro::Task<void> runClear(std::shared_ptr<ConversationStore> store, std::shared_ptr<MessageHistory> history,
                                      std::shared_ptr<ServerHistory> server, std::shared_ptr<Toasts> toasts,
                                      QString conversationId, QPointer<ConversationDetailsState> self,
                                      QPointer<QObject> listener, std::shared_ptr<int> inFlight);
    void finishClear(bool cleared, const QString& conversationId);
    // The table and the commands: the engine's replace them in
    // classBegin(), and the settings read them at each call.
    std::shared_ptr<ConversationAccess> conversations_ = std::make_shared<ConversationAccess>(
        ConversationAccess{std::make_shared<NoConversationStore>(), std::make_shared<NoConversationCommands>()});
    std::shared_ptr<ConversationSettings> settings_;
    std::shared_ptr<MessageHistory> history_;
    std::shared_ptr<ServerHistory> server_;
    std::shared_ptr<Toasts> toasts_;
    QVariantMap conversation_;
    QPointer<QObject> historyListener_;
    QString conversationId_;
    bool pinned_ = false;
    bool muted_ = false;
    QString remark_;
    QString peerId_;
    QString avatarUrl_;
    QString displayName_;
    bool clearing_ = false;
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

}  // namespace qv::ui
