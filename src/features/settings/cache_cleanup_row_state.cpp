/*
 * Drives the cache row of the settings page: each invokable starts a coroutine that borrows the
 * shared service, awaits it and reports through signals. After an await the coroutines check a
 * life token before touching the object, since the row may be destroyed meanwhile. Size readings
 * share one cancel flag, so a newer reading or the destructor stops the older walk. A successful
 * clear ends by measuring again.
 */
#include "features/settings/cache_cleanup_row_state.h"

#include <optional>
#include <stdexcept>

#include "core/base/spawn.h"
#include "features/settings/cache_cleanup_service.h"

namespace qv::settings {

CacheCleanupRowState::CacheCleanupRowState(QObject* parent) : CacheCleanupRowState(nullptr, parent) {}

CacheCleanupRowState::CacheCleanupRowState(std::shared_ptr<CacheCleanupService> service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {}

CacheCleanupRowState::~CacheCleanupRowState() {
    if (sizeCancel_) sizeCancel_->store(true);
}

// Hands out a copy of the pointer, so a running call keeps its service even if attach() sets
// another. With none set it throws inside the caller's try block.
std::shared_ptr<CacheCleanupService> CacheCleanupRowState::service() const {
    if (!service_) throw std::logic_error("no cache clean-up service handed");
    return service_;
}

void CacheCleanupRowState::refreshSize() { spawn(refreshSizeTask(), QStringLiteral("cache size")); }
void CacheCleanupRowState::clear() { spawn(clearTask(), QStringLiteral("cache clear")); }
void CacheCleanupRowState::restart() { spawn(restartTask(), QStringLiteral("cache restart")); }

QString CacheCleanupRowState::takeHelperFailure() {
    try {
        return service()->takeLastHelperFailure().value_or(QString());
    } catch (...) {
        return {};
    }
}

QCoro::Task<void> CacheCleanupRowState::refreshSizeTask() {
    const auto alive = guard_.token();
    if (sizeCancel_) sizeCancel_->store(true);
    // A fresh flag each time: resetting the old one to false would revive the walk just cancelled.
    sizeCancel_ = std::make_shared<std::atomic<bool>>(false);
    const auto cancel = sizeCancel_;
    std::optional<qint64> bytes = 0;
    try {
        const auto service = this->service();
        auto computing = computeCacheSize(*service, cancel);
        bytes = co_await std::move(computing);
    } catch (...) {
        bytes = 0;
    }
    // Superseded by a newer computation, or the row is gone.
    if (!alive || !bytes) co_return;
    sizeText_ = formatCacheSize(*bytes);
    Q_EMIT sizeTextChanged();
}

QCoro::Task<void> CacheCleanupRowState::clearTask() {
    const auto alive = guard_.token();
    CacheClearResult result = CacheClearResult::failed;
    try {
        const auto service = this->service();
        auto clearing = service->clear();
        result = co_await std::move(clearing);
    } catch (...) {
        if (alive) Q_EMIT failed(kLaunchFailed);
        co_return;
    }
    if (!alive) co_return;
    switch (result) {
        case CacheClearResult::cleared:
            co_await refreshSizeTask();
            break;
        case CacheClearResult::failed:
            Q_EMIT failed(kDeleteFailed);
            break;
        case CacheClearResult::restartRequired:
            // Nothing is restarted here: the signal leaves the decision to its receiver, and
            // restart() is a separate call.
            Q_EMIT restartRequested();
            break;
    }
}

QCoro::Task<void> CacheCleanupRowState::restartTask() {
    const auto alive = guard_.token();
    try {
        const auto service = this->service();
        auto restarting = service->restartWithCleanup();
        co_await std::move(restarting);
    } catch (...) {
        if (alive) Q_EMIT failed(kLaunchFailed);
    }
}

}  // namespace qv::settings
