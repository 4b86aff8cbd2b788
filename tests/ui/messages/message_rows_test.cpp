#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "ui/messages/clipboard_text.h"
#include "ui/messages/code_block_viewer_state.h"
#include "ui/kit/app_toast.h"
#include "ui/messages/message_row.h"

namespace qv::ui {
namespace {

// What the row builder alone decides, where the chat page's rows cannot be
// given it in a test: the signed-in user's own picture, and the delivery
// mark of an own message that carries no seq (the chat page's rows take
// the list model's mark instead, which counts read only from seq 1).
TEST(MessageRowTest, OwnRowsTakeTheUsersPictureAndAnOwnMessageWithoutSeqReadsAsRead) {
    const QVariantMap own{{"id", "2"}, {"senderId", "me"}, {"isMe", true}, {"text", "yo"}};
    MessageRowContext context;
    context.conversation = {{"type", 0}, {"id", "d1"}, {"name", "小王"}, {"peer_remark", "王总"}};
    context.myUserId = "me";
    context.ownAvatarUrl = "https://a/me.png";
    NoMeetingStates meetings;
    const MessageRowView row = buildMessageRow(own, buildMessageContentView(own, false, meetings), context);
    EXPECT_EQ(row.avatarUrl, QStringLiteral("https://a/me.png"));
    // No seqId counts as 0: read at 0.
    EXPECT_EQ(row.statusKind, QStringLiteral("read"));
}

TEST(MessageRowTest, EmojiAreSetInTheColourFont) {
    const QString html = withEmojiFont(QStringLiteral("好😀👍🏽 a ❤️ 1&amp;2 👨‍👩‍👧"));
    const QString open = QStringLiteral("<font face=\"");
    EXPECT_EQ(html.count(open), 3) << html.toStdString();
    EXPECT_TRUE(html.startsWith(QStringLiteral("好<font face=")));
    // A joined family and a skin tone stay one run with their joiners.
    EXPECT_TRUE(html.contains(QStringLiteral("😀👍🏽</font>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("👨‍👩‍👧</font>")));
    EXPECT_TRUE(html.contains(QStringLiteral(" 1&amp;2 ")));
    EXPECT_EQ(withEmojiFont(QStringLiteral("plain text")), QStringLiteral("plain text"));
}

TEST(CodeBlockStateTest, CopiedForTwoSecondsAndSafeWhenRemoved) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    CodeBlockViewerState state;
    state.copyCode("a\tb");
    EXPECT_TRUE(state.copied());
    clock.advance(1500);
    state.copyCode("a\tb");  // a second copy starts the 2 s again
    clock.advance(1999);
    EXPECT_TRUE(state.copied());
    clock.advance(1);
    EXPECT_FALSE(state.copied());
    {
        CodeBlockViewerState removed;
        removed.copyCode("x");
    }
    clock.advance(5000);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// The clipboard may refuse (another program holds it): the copy is tried
// once more 120 ms later and, refused again, reported as failed; a second
// try that succeeds reports the copy.
TEST(CodeBlockStateTest, ARefusedClipboardIsReportedAsAFailure) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    const ClipboardTextWriter original = clipboardTextWriter();
    int attempts = 0;
    int refusals = 2;
    clipboardTextWriter() = [&](const QString&) { return ++attempts > refusals; };
    QStringList toasts;
    AppToast::instance().setOverlayAvailable(true);
    const auto connection = QObject::connect(&AppToast::instance(), &AppToast::changed, [&] {
        if (AppToast::instance().showing()) toasts << AppToast::instance().message();
    });
    CodeBlockViewerState state;
    state.copyCode("x");
    EXPECT_EQ(attempts, 1);
    clock.advance(120);
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(state.copied());
    EXPECT_EQ(toasts.value(0), "复制失败");

    attempts = 0;
    refusals = 1;
    toasts.clear();
    state.copyCode("x");
    clock.advance(120);
    EXPECT_TRUE(state.copied());
    EXPECT_EQ(toasts.value(0), "已复制");
    QObject::disconnect(connection);
    AppToast::instance().setOverlayAvailable(false);
    clipboardTextWriter() = original;
    clock.advance(5000);
}

}  // namespace
}  // namespace qv::ui
