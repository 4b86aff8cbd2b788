#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace qv {

// Which instance slot this process holds. Instances side by side (one account
// each) must never see each other's preferences or credentials, yet a client
// that restarts should find its remembered choices again. So a process takes
// the lowest slot that no running instance holds, and keeps it (a lock file)
// for its whole life; the slot, not the process id, scopes its values.
class InstanceScope {
public:
    static constexpr int kMaxSlots = 64;

    InstanceScope() = default;
    ~InstanceScope();
    InstanceScope(const InstanceScope&) = delete;
    InstanceScope& operator=(const InstanceScope&) = delete;

    static InstanceScope& instance();

    // Takes a slot when none is held yet; answers the slot. Throws
    // std::runtime_error when every slot is taken, or when a lock cannot be
    // written (the message then says so; a DiskFullError when the disk has
    // no room).
    int acquire();
    bool acquired() const { return slot_ >= 0; }
    int slot() const { return slot_; }

    // "quorvane.<slot>_": the prefix in front of every preferences key and
    // protected-storage name of this process.
    QString keyPrefix() const;
    // The preferences file of this slot.
    QString preferencesFile() const;

    // Tests only: gives the slot up (another scope may then take it).
    void release();

private:
    int slot_ = -1;
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace qv
