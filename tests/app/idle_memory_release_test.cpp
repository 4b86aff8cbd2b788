// The release after closed chats: once, after the last close and a quiet
// moment, never while a chat is open.

#include <gtest/gtest.h>

#include "app/idle_memory_release.h"

namespace qv::app {
namespace {

// One move in a scripted chat session; as an aggregate it lets a table row write {Step::open} and
// leave the time out.
struct Step {
    enum Kind { open, close, wait } kind;
    // Read only for a wait step; open and close leave it at 0.
    qint64 ms = 0;
};

TEST(IdleMemoryRelease, ReleasesOnceAfterTheLastChatClosedAndAQuietMoment) {
    // Waits are written relative to the real constant, so the boundary holds if it changes: idle -
    // 1 expects 0 releases, idle expects 1.
    constexpr qint64 idle = IdleMemoryRelease::kIdleMs;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int releases;
    };
    // Waits of idle * 3 show that a release does not repeat. In the row with the stray close, that
    // close yields the one release; the open after it must still count as an open chat, or the
    // long wait would add a second.
    const std::vector<Case> cases = {
        {"one chat closed, then quiet", {{Step::open}, {Step::close}, {Step::wait, idle}}, 1},
        {"not yet quiet long enough", {{Step::open}, {Step::close}, {Step::wait, idle - 1}}, 0},
        {"the next chat opened during the wait",
         {{Step::open}, {Step::close}, {Step::wait, idle - 1}, {Step::open}, {Step::wait, idle * 3}},
         0},
        {"chats opened one after another: one release after the last",
         {{Step::open},
          {Step::close},
          {Step::wait, idle - 1},
          {Step::open},
          {Step::close},
          {Step::wait, idle - 1},
          {Step::open},
          {Step::close},
          {Step::wait, idle * 3}},
         1},
        {"one of two chats still open", {{Step::open}, {Step::open}, {Step::close}, {Step::wait, idle * 3}}, 0},
        {"both of two chats closed", {{Step::open}, {Step::open}, {Step::close}, {Step::close}, {Step::wait, idle}}, 1},
        {"a close without an open is no negative count",
         {{Step::close}, {Step::wait, idle}, {Step::open}, {Step::wait, idle * 3}},
         1},
        {"two separate visits, two releases",
         {{Step::open}, {Step::close}, {Step::wait, idle}, {Step::open}, {Step::close}, {Step::wait, idle}},
         2},
    };
    for (const Case& c : cases) {
        // A new clock, counter and release per case, so no open count or elapsed time carries
        // over. The release is declared last and so destroyed before the counter its callback
        // refers to.
        ManualClock clock;
        int releases = 0;
        IdleMemoryRelease release(clock, [&releases] { ++releases; });
        for (const Step& step : c.steps) {
            switch (step.kind) {
                case Step::open:
                    release.chatOpened();
                    break;
                case Step::close:
                    release.chatClosed();
                    break;
                case Step::wait:
                    clock.advance(step.ms);
                    break;
            }
        }
        // Compares the total after the last step; EXPECT lets the remaining cases run after a
        // mismatch.
        EXPECT_EQ(releases, c.releases) << c.name;
    }
}

}  // namespace
}  // namespace qv::app
