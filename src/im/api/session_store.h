#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

class ImDatabase;

// The signed-in user's own store: opened for the user at sign-in, closed at
// sign-out (the user's file stays).
class SessionStore {
public:
    virtual ~SessionStore() = default;
    virtual QCoro::Task<void> switchUser(QString userId) = 0;
    virtual QCoro::Task<void> closeForLogout() = 0;
};

// The user's database.
class DatabaseSessionStore final : public SessionStore {
public:
    explicit DatabaseSessionStore(ImDatabase& db) : db_(db) {}

    QCoro::Task<void> switchUser(QString userId) override;
    QCoro::Task<void> closeForLogout() override;

private:
    ImDatabase& db_;
};

// No store: the account code run where no database is opened (a test of
// the session's records alone, a page engine without the process's
// lifecycle).
class NoSessionStore final : public SessionStore {
public:
    QCoro::Task<void> switchUser(QString) override { co_return; }
    QCoro::Task<void> closeForLogout() override { co_return; }
};

}  // namespace qv
