#pragma once

#include <functional>

#include "core/base/clock.h"

namespace qv::app {

// Gives back what closed chats leave behind once the client has been idle
// for a moment with no chat open: a chat of a few thousand messages frees
// tens of MiB when it closes (its rows, their maps, its delegates), but the
// allocator keeps those pages, and the script engine keeps the page's
// garbage until its next collection, which an idle client never reaches.
// Each close restarts the wait, so leaving one chat for the next pays
// nothing; the release runs once, after the last close, and only while no
// chat is open.
class IdleMemoryRelease {
public:
    static constexpr qint64 kIdleMs = 3'000;

    IdleMemoryRelease(Clock& clock, std::function<void()> release);
    IdleMemoryRelease(const IdleMemoryRelease&) = delete;
    IdleMemoryRelease& operator=(const IdleMemoryRelease&) = delete;

    void chatOpened();
    void chatClosed();
    int openChats() const { return open_; }

private:
    void idle();

    Clock& clock_;
    std::function<void()> release_;
    Timer wait_;
    int open_ = 0;
};

// The allocator's side of a release: the free pages of every arena go back
// to the system (the heap's top and the free chunks inside it).
void returnFreeHeapPages();

}  // namespace qv::app
