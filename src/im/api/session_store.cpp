/*
 * Hands user switches and logout closes to the ImDatabase, returning its tasks for the caller to
 * await.
 */
#include "im/api/session_store.h"

#include "data/db/im_database.h"

namespace qv {

QCoro::Task<void> DatabaseSessionStore::switchUser(QString userId) { return db_.switchUser(std::move(userId)); }

QCoro::Task<void> DatabaseSessionStore::closeForLogout() { return db_.closeForLogout(); }

}  // namespace qv
