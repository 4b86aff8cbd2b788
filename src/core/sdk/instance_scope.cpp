#include "core/sdk/instance_scope.h"

#include <QDir>
#include <stdexcept>

#include "core/base/disk_room.h"
#include "core/sdk/sdk_paths.h"

namespace qv {

InstanceScope::~InstanceScope() { release(); }

InstanceScope& InstanceScope::instance() {
    static InstanceScope scope;
    return scope;
}

int InstanceScope::acquire() {
    if (acquired()) {
        return slot_;
    }
    folder_ = supportDirectory() + QStringLiteral("/instances");
    if (!QDir().mkpath(folder_)) {
        throw std::runtime_error("cannot create the instance folder");
    }
    for (int slot = 0; slot < kMaxSlots; ++slot) {
        auto lock = std::make_unique<QLockFile>(folder_ + QStringLiteral("/slot-%1.lock").arg(slot));
        // Age never makes a lock stale: only a holder that no longer runs does.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            slot_ = slot;
            lock_ = std::move(lock);
            return slot_;
        }
        // Held by a running instance: the next slot. Anything else (a full
        // disk, a folder that cannot be written) fails every slot alike, and
        // must not be reported as all of them taken.
        if (lock->error() != QLockFile::LockFailedError) {
            if (folderHasNoRoom(folder_)) {
                throw DiskFullError(QStringLiteral("the disk is full: cannot write the instance lock in ")
                                        .append(folder_)
                                        .toStdString());
            }
            throw std::runtime_error(
                QStringLiteral("cannot write the instance lock in ").append(folder_).toStdString());
        }
    }
    throw std::runtime_error("every instance slot is taken");
}

QString InstanceScope::keyPrefix() const { return QStringLiteral("quorvane.%1_").arg(slot_); }

QString InstanceScope::preferencesFile() const {
    return supportDirectory() + QStringLiteral("/preferences-%1.json").arg(slot_);
}

void InstanceScope::release() {
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
    slot_ = -1;
}

}  // namespace qv
