#include "features/account/account_book.h"

#include "features/account/account_file_store.h"

namespace qv {

// The file writes are synchronous; as tasks their failures are the task's.
QCoro::Task<void> FileAccountBook::saveAccount(SavedAccount account) {
    store_.upsertAccount(account);
    co_return;
}

QCoro::Task<void> FileAccountBook::savePassword(QString userId, QString password) {
    store_.savePassword(userId, password);
    co_return;
}

QCoro::Task<void> FileAccountBook::recordActiveSession(QString userId) {
    store_.recordActiveSession(userId);
    co_return;
}

QCoro::Task<void> FileAccountBook::removeActiveSession(QString userId) {
    store_.removeActiveSession(userId);
    co_return;
}

}  // namespace qv
