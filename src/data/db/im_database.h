#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "core/base/serial_queue.h"
#include "data/db/conversation_dao.h"
#include "data/db/db_handle.h"
#include "data/db/group_friend_dao.h"
#include "data/db/message_dao.h"
#include "data/db/moment_cache_dao.h"
#include "data/db/outbox_dao.h"

namespace qv {

// A store operation used in a state that does not allow it (no user set,
// an empty user id, no usable folder).
class DbStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The signed-in user's local store: one SQLite file per user id, opened on
// first use after a user is set, switched at login and closed at logout.
//
// Every statement runs on one database thread that owns the connection;
// operations are Tasks awaited on the UI thread, where they resume, and
// change signals are emitted there after the write has completed. All
// members are used from the UI thread only.
//
// The table operations live in the accessors (conversations(), messages(),
// groupFriends(), outbox(), moments()); they hold no rows and no connection
// and ask getDatabase() on every call, so after a user switch they work on
// the new user's file.
class ImDatabase : public QObject {
    Q_OBJECT
public:
    static ImDatabase& instance();

    explicit ImDatabase(QObject* parent = nullptr);
    ~ImDatabase() override;

    // The open connection of the current user, opening it when needed.
    // Callers that ask while an open runs share that open; after a failed
    // open the next call tries again.
    QCoro::Task<std::shared_ptr<db::DbHandle>> getDatabase();
    // Makes the store work on that user's file and opens it before it
    // completes (the open's failure is the caller's).
    QCoro::Task<void> switchUser(QString userId);
    // Empties the friend cache, closes the file and forgets the user.
    QCoro::Task<void> closeForLogout();
    // Deletes the shared file of the time before per-user files. Never fails.
    QCoro::Task<void> purgeLegacySharedDb();
    // At the end of the process: closes the file after the jobs queued
    // before (its write-ahead log folded into it). The store answers
    // nothing afterwards.
    void closeAtExit();

    // How often the kept writes are tried again while the disk refuses them.
    static constexpr qint64 kKeptRetryMs = 30'000;
    // Writes kept in memory until the disk takes them.
    std::size_t keptWrites() const { return keptWrites_; }

    bool hasUser() const { return !currentUserId_.isEmpty(); }
    const QString& currentUserId() const { return currentUserId_; }
    // Counts the user sessions the store was opened for (each login's
    // switchUser that opened a file, the same user again after a logout
    // included); 0 before the first.
    quint64 userSessionNumber() const { return userSessions_; }

    // The folder of the database files: the application-support folder,
    // else "quorvane_db" in the documents folder (never a folder the system
    // empties). Throws ChatSdkStateError before the SDK is initialised and
    // DbStateError when no candidate is usable.
    QString resolveDbDir() const;

    ConversationDao& conversations() { return conversations_; }
    MessageDao& messages() { return messages_; }
    GroupFriendDao& groupFriends() { return groupFriends_; }
    OutboxDao& outbox() { return outbox_; }
    MomentCacheDao& moments() { return moments_; }

Q_SIGNALS:
    // After writes that can change unread counts, and after a conversation
    // row was deleted.
    void unreadChanged();
    // After a conversation's mentions were cleared.
    void mentionsCleared(const QString& conversationId);
    // The store now works for another user (empty: nobody, after a logout).
    void userChanged(const QString& userId);
    // After a conversation's draft was written (empty: the draft cleared).
    void draftSaved(const QString& conversationId, const QString& draft);
    // The user's file was found damaged and replaced by a new one (the old
    // one is kept beside it); what could be read was carried over, the
    // rest comes back with the sync.
    void storeRebuilt();
    // The disk refused a write for want of space; the write is kept and
    // written again once the disk takes it. Emitted once per user session,
    // not per write.
    void diskFull();

private:
    struct PendingOpen;

    std::shared_ptr<PendingOpen> startOpen();
    QCoro::Task<void> runOpen(std::shared_ptr<PendingOpen> pending);
    QCoro::Task<std::shared_ptr<db::DbHandle>> open();
    QCoro::Task<void> waitForPendingOpen();
    void onStoreDamaged(const db::DbHandle* handle, const QString& reason);
    QCoro::Task<void> heal(QString reason);
    void onKeptWrites(const db::DbHandle* handle, const db::DbHandle::KeptReport& report);
    QCoro::Task<void> retryKeptWrites();

    std::shared_ptr<SerialQueue> queue_;
    std::shared_ptr<db::DbHandle> handle_;
    QString currentUserId_;
    quint64 userSessions_ = 0;
    std::shared_ptr<PendingOpen> pending_;
    // Why the next open must rebuild the file (a job found it damaged).
    QString damageReason_;
    bool healing_ = false;
    // Writes the disk refused and the handle keeps; retried on a timer as
    // well as before every later write, so that they land when space comes
    // back even if nothing else is written.
    std::size_t keptWrites_ = 0;
    bool diskFullTold_ = false;
    Timer keptRetry_;
    ConversationDao conversations_;
    MessageDao messages_;
    GroupFriendDao groupFriends_;
    OutboxDao outbox_;
    MomentCacheDao moments_;
};

}  // namespace qv
