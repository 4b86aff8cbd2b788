/*
 * Keeps a count of open chats and one pending wait: an opening cancels it, the last close sets it,
 * and its callback checks the count again before releasing.
 */
#include "app/idle_memory_release.h"

#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv::app {

IdleMemoryRelease::IdleMemoryRelease(Clock& clock, std::function<void()> release)
    : clock_(clock), release_(std::move(release)) {}

void IdleMemoryRelease::chatOpened() {
    ++open_;
    wait_.cancel();
}

void IdleMemoryRelease::chatClosed() {
    // A close without a matching open leaves the count at 0 rather than -1, and still starts the
    // wait.
    if (open_ > 0) --open_;
    if (open_ > 0) return;
    wait_ = clock_.singleShot(kIdleMs, [this] { idle(); });
}

void IdleMemoryRelease::idle() {
    if (open_ == 0 && release_) release_();
}

void returnFreeHeapPages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace qv::app
