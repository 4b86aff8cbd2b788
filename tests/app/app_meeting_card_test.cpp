// An invitation card tells the meeting's real state in the chat and in the
// conversation list, for whoever holds it: demo1 hosts and shares two
// meetings into the chat with demo2. demo2, signed in only after the first
// was shared, just looks at it: when demo1 ends it, the card and the
// list's preview read ended and a tap only says so. demo2 joins the second
// from its card; when demo1 ends that one, demo2's room closes with
// "会议已结束" and card and preview agree.

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;

class AppMeetingCardTest : public test::AppTwoClientsTest {
protected:
    // demo1, in the lobby, creates a normal meeting and shares it into the
    // chat with demo2; the server's record of it.
    server::MeetingHub::Meeting hostAndShare(Client& a, const QString& title) {
        const int before = int(server.meetings->meetings().size());
        settled(a);
        EXPECT_TRUE(a.waitForAnswer(QStringLiteral("prop meetingCreateButton opacity"), QStringLiteral("value 1")));
        tap(a, QStringLiteral("meetingCreateButton"));
        tap(a, QStringLiteral("meetingTypeNormal"));
        EXPECT_TRUE(a.waitFor(QStringLiteral("meetingTitleField")));
        EXPECT_TRUE(test::enterText(a, QStringLiteral("meetingTitleField"), title));
        tap(a, QStringLiteral("meetingTitleConfirm"));
        tap(a, QStringLiteral("meetingPasswordConfirm"));
        EXPECT_TRUE(a.waitFor(QStringLiteral("meetingRoomPage")));
        EXPECT_TRUE(test::waitUntil([&] { return int(server.meetings->meetings().size()) == before + 1; }));
        server::MeetingHub::Meeting made;
        for (const auto& m : server.meetings->meetings()) {
            if (m.title == title) made = m;
        }
        EXPECT_TRUE(test::waitUntil([&] { return server.rtcRelay.memberCount(made.roomId) == 1; }, 20000));
        settled(a);
        tap(a, QStringLiteral("meetingMoreButton"));
        tap(a, QStringLiteral("meetingMoreShare"));
        EXPECT_TRUE(a.waitFor(QStringLiteral("forwardTargetPicker")));
        settled(a);
        tap(a, QStringLiteral("forwardTarget_") + d12);
        tap(a, QStringLiteral("forwardPickerConfirm"));
        EXPECT_TRUE(test::toastSays(a, QStringLiteral("会议已分享")));
        EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find forwardTargetPicker"), QStringLiteral("missing")));
        return made;
    }
    static void endAsHost(Client& a) {
        tap(a, QStringLiteral("meetingEndButton"));
        tap(a, QStringLiteral("meetingHostEnd"));
        EXPECT_TRUE(a.waitForAnswer(QStringLiteral("find meetingRoomPage"), QStringLiteral("missing"), 15000));
    }
    // What the card of the meeting in the open chat says: status and action.
    static bool cardSays(Client& c, const QString& meetingId, const QString& status, const QString& action) {
        return c.waitForAnswer(QStringLiteral("prop meetingCardStatus_") + meetingId + QStringLiteral(" text"),
                               QStringLiteral("value ") + status) &&
               c.waitForAnswer(QStringLiteral("prop meetingCardAction_") + meetingId + QStringLiteral(" text"),
                               QStringLiteral("value ") + action);
    }
    bool previewIs(Client& c, const QString& text) {
        const bool ok = test::waitUntil([&] { return test::listValue(c, d12, "preview") == text; }, 15000);
        EXPECT_TRUE(ok) << test::listValue(c, d12, "preview").toStdString();
        return ok;
    }
};

TEST_F(AppMeetingCardTest, TheCardAndTheListFollowTheMeetingFromRunningToEndedAndTheCardJoinsWhileItRuns) {
    one = logInWithSources(home1, QStringLiteral("demo1"), "red");
    ASSERT_FALSE(HasFailure());
    Client& a = *one;

    tap(a, QStringLiteral("railTab2"));
    tap(a, QStringLiteral("discoverMeetingsCard"));
    ASSERT_TRUE(a.waitFor(QStringLiteral("meetingLobbyPage")));
    const server::MeetingHub::Meeting first = hostAndShare(a, QStringLiteral("季度复盘"));
    ASSERT_FALSE(HasFailure());

    // demo2 signs in afterwards and has never been in it: the list and the
    // card say it runs.
    two = logInWithSources(home2, QStringLiteral("demo2"), "blue");
    ASSERT_FALSE(HasFailure());
    Client& b = *two;
    previewIs(b, QStringLiteral("[会议中] 季度复盘"));
    test::openChat(b, d12);
    ASSERT_TRUE(b.waitFor(QStringLiteral("meetingCardTap_") + first.id, 15000));
    EXPECT_TRUE(cardSays(b, first.id, QStringLiteral("会议中"), QStringLiteral("立即加入")));

    // Its end reaches the card and the list at once, without a reload.
    endAsHost(a);
    EXPECT_TRUE(cardSays(b, first.id, QStringLiteral("会议已结束"), QStringLiteral("会议已结束")));
    previewIs(b, QStringLiteral("[会议已结束] 季度复盘"));
    tap(b, QStringLiteral("meetingCardTap_") + first.id);
    EXPECT_TRUE(test::toastSays(b, QStringLiteral("会议已结束")));
    EXPECT_EQ(b.ask(QStringLiteral("find meetingRoomPage")), QStringLiteral("missing"));
    EXPECT_TRUE(b.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/meeting-card-ended.png"))
                    .startsWith(QStringLiteral("grabbed")));

    // The second meeting: demo2 joins it from its card.
    const server::MeetingHub::Meeting second = hostAndShare(a, QStringLiteral("产品评审"));
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(b.waitFor(QStringLiteral("meetingCardTap_") + second.id, 15000));
    EXPECT_TRUE(cardSays(b, second.id, QStringLiteral("会议中"), QStringLiteral("立即加入")));
    previewIs(b, QStringLiteral("[会议中] 产品评审"));
    EXPECT_TRUE(b.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/meeting-card-running.png"))
                    .startsWith(QStringLiteral("grabbed")));
    tap(b, QStringLiteral("meetingCardTap_") + second.id);
    ASSERT_TRUE(b.waitFor(QStringLiteral("meetingRoomPage")));
    ASSERT_TRUE(test::waitUntil([&] { return server.rtcRelay.memberCount(second.roomId) == 2; }, 20000));
    settled(b);

    // demo1 ends it: demo2 is told, and what he reads of it agrees.
    endAsHost(a);
    EXPECT_TRUE(b.waitForAnswer(QStringLiteral("find meetingRoomPage"), QStringLiteral("missing"), 15000));
    EXPECT_TRUE(test::toastSays(b, QStringLiteral("会议已结束")));
    EXPECT_TRUE(cardSays(b, second.id, QStringLiteral("会议已结束"), QStringLiteral("会议已结束")));
    previewIs(b, QStringLiteral("[会议已结束] 产品评审"));
    // The first card stays ended: one meeting's end is not another's.
    EXPECT_TRUE(cardSays(b, first.id, QStringLiteral("会议已结束"), QStringLiteral("会议已结束")));
    // demo1's lobby, under the closed room, has both in its history as ended.
    for (int i : {0, 1}) {
        EXPECT_TRUE(a.waitForAnswer(QStringLiteral("seen meetingHistoryCard_%1/meetingStatusBadge").arg(i),
                                    QStringLiteral("seen 已结束")))
            << a.ask(QStringLiteral("seen meetingHistoryCard_%1").arg(i)).toStdString();
    }
    EXPECT_TRUE(a.ask(QStringLiteral("grab ") + artefacts + QStringLiteral("/meeting-lobby-history.png"))
                    .startsWith(QStringLiteral("grabbed")));
}

}  // namespace
}  // namespace qv
