// The hand-over of decoded pictures to the UI thread: one wake-up at a
// time, the newest picture wins, and the last picture of a burst is never
// left behind.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/rtc/rtc_frame_mailbox.h"

namespace {

using qv::platform::RtcFrameMailbox;
using qv::platform::RtcVideoFrame;

RtcVideoFrame numbered(int n) { return RtcVideoFrame{n, 1, QByteArray(4 * n, 'x'), {}}; }

TEST(RtcFrameMailboxTest, FramesThatComeWhileOneWaitsReplaceItAndFreeTheirBuffer) {
    RtcFrameMailbox mailbox;
    auto buffer = std::make_shared<int>(0);
    std::weak_ptr<int> firstBuffer = buffer;
    RtcVideoFrame first = numbered(1);
    first.keep = std::move(buffer);

    EXPECT_TRUE(mailbox.put(std::move(first))) << "nothing waited: the receiver must be woken";
    EXPECT_FALSE(mailbox.put(numbered(2))) << "the wake-up on its way carries this one";
    EXPECT_TRUE(firstBuffer.expired()) << "a replaced picture lets go of the decoder's buffer";
    EXPECT_FALSE(mailbox.put(numbered(3)));

    const auto taken = mailbox.take();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->width, 3) << "the newest picture is shown";
    EXPECT_FALSE(mailbox.take().has_value()) << "one picture per wake-up";
    EXPECT_TRUE(mailbox.put(numbered(4))) << "once taken, the next picture wakes the receiver again";
}

// A decoder thread and a UI thread at full speed: every wake-up asked for
// finds a picture, and once the burst is over the last one has been shown.
TEST(RtcFrameMailboxTest, TheLastPictureOfABurstIsAlwaysShown) {
    constexpr int kFrames = 20000;
    RtcFrameMailbox mailbox;
    std::atomic<int> wakes{0};
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        for (int n = 1; n <= kFrames; ++n) {
            if (mailbox.put(RtcVideoFrame{n, 1, {}, {}})) ++wakes;
        }
        done = true;
    });
    int last = 0;
    int handled = 0;
    while (!done || handled < wakes) {
        if (handled < wakes) {
            ++handled;
            const auto frame = mailbox.take();
            if (!frame) {
                ADD_FAILURE() << "a wake-up without a picture: one was taken twice or lost";
                break;
            }
            EXPECT_GT(frame->width, last) << "pictures are shown in order";
            last = frame->width;
        } else {
            std::this_thread::yield();
        }
    }
    decoder.join();
    EXPECT_EQ(last, kFrames);
    EXPECT_FALSE(mailbox.take().has_value());
}

}  // namespace
