// Link-mic on the fake engine: a participant's own status through requests,
// answers, invitations and ends (one table, with the media role each step
// leaves), the host's lists, and the frames the panels' operations send.

#include <gtest/gtest.h>

#include "meeting_controls_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using meetings::MyLinkMicStatus;

// Drives the link-mic controller from its two sides, the operations a panel calls and the link_mic
// events delivered to the feed, and compares what comes out: the own status or the host's lists,
// the operations on the fake engine, the frames collected in sent, and the toasts. The
// participant's paths run from one table, while the host's lists, the frame contents, a normal
// meeting and malformed events have tests of their own. Entering a meeting clears the engine's
// log, so role switches are counted from the entry on.
constexpr const char* kGuest = "u2";

class LinkMicControllerTest : public test::MeetingControlsFixture {
protected:
    // Wraps the fields as the feed expects them, with action and meetingId inside data. The insert
    // replaces a key already there, so the meetingId argument wins over one in the map.
    void inbound(const QString& action, QVariantMap more = {}, const QString& meetingId = QStringLiteral("m1")) {
        more.insert("action", action);
        more.insert("meetingId", meetingId);
        deliver({{"type", "link_mic"}, {"data", more}});
    }
    // Counts switches to one role by the first argument, so a needless second switch fails a case
    // just as a missing one does.
    int roleSwitches(platform::RtcRole role) const {
        int n = 0;
        for (const auto& op : engine.operations()) {
            n += op.name == QLatin1String("switchRole") && op.args.value(0).toInt() == int(role) ? 1 : 0;
        }
        return n;
    }
};

// One step of a participant: a panel's operation or an inbound event.
struct LinkStep {
    const char* what;  // "request", "cancel", "accept", "decline", "endOwn", or an inbound action
    // Read for inbound events alone; a panel's operation ignores it. A meetingId in here sends the
    // event to that meeting instead of m1.
    QVariantMap data;
};

struct LinkCase {
    const char* name;
    QList<LinkStep> steps;
    MyLinkMicStatus status;
    // The switches are totals over the whole case, not the final role: approved and then ended
    // gives 1 and 1.
    int anchorSwitches;
    int audienceSwitches;
    bool onStage;  // microphone and camera on
    // The actions in sending order, compared as a whole, so an extra frame fails the case too.
    QStringList sentActions;
    QStringList toasts;
};

TEST_F(LinkMicControllerTest, AParticipantsStatusAndRoleFollowWhatHappens) {
    // Both id fields name the same user, so a case doesn't depend on which of the two the
    // controller compares.
    const QVariantMap me{{"userId", kGuest}, {"targetUserId", kGuest}};
    const QVariantMap other{{"userId", "u3"}, {"targetUserId", "u3"}};
    const QList<LinkCase> cases = {
        {"approved while asking: on stage",
         {{"request", {}}, {"approved", me}},
         MyLinkMicStatus::linked,
         1,
         0,
         true,
         {"request"},
         {}},
        {"withdrawn, then approved: the approval is not taken and the host is told",
         {{"request", {}}, {"cancel", {}}, {"approved", me}},
         MyLinkMicStatus::none,
         0,
         0,
         false,
         {"request", "cancel"},
         {}},
        {"rejected: back to none with the toast",
         {{"request", {}}, {"rejected", me}},
         MyLinkMicStatus::none,
         0,
         0,
         false,
         {"request"},
         {"连麦申请被拒绝"}},
        {"another's link ending leaves mine",
         {{"request", {}}, {"approved", me}, {"ended", other}},
         MyLinkMicStatus::linked,
         1,
         0,
         true,
         {"request"},
         {}},
        {"my link ending sends me back to the audience",
         {{"request", {}}, {"approved", me}, {"ended", me}},
         MyLinkMicStatus::none,
         1,
         1,
         false,
         {"request"},
         {}},
        {"ending my own link",
         {{"request", {}}, {"approved", me}, {"endOwn", {}}},
         MyLinkMicStatus::none,
         1,
         1,
         false,
         {"request", "end"},
         {}},
        {"an invitation accepted",
         {{"invite", {{"userId", "u1"}, {"userName", "主播"}}}, {"accept", {}}},
         MyLinkMicStatus::linked,
         1,
         0,
         true,
         {"accept_invite"},
         {}},
        {"an invitation declined tells the host",
         {{"invite", {{"userId", "u1"}}}, {"decline", {}}},
         MyLinkMicStatus::none,
         0,
         0,
         false,
         {"decline_invite"},
         {}},
        {"an event of another meeting is not this one's",
         {{"request", {}}, {"approved", {{"meetingId", "m9"}}}},
         MyLinkMicStatus::requesting,
         0,
         0,
         false,
         {"request"},
         {}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        enter(1, false, QString::fromUtf8(kGuest));
        // The list belongs to the fixture and enter doesn't empty it, so frames of the case before
        // would be counted here.
        sent.clear();
        for (const LinkStep& s : c.steps) {
            const QString what = QString::fromUtf8(s.what);
            // These five names are taken as the participant's own operations; whatever else a step
            // says is delivered as an inbound action. An inbound "request" or "cancel" therefore
            // can't be written in this table.
            if (what == u"request")
                linkMic->requestLink();
            else if (what == u"cancel")
                linkMic->cancelRequest();
            else if (what == u"accept")
                linkMic->acceptInvite();
            else if (what == u"decline")
                linkMic->declineInvite();
            else if (what == u"endOwn")
                linkMic->endLink(QString());
            else
                inbound(what, s.data, s.data.value("meetingId", "m1").toString());
        }
        EXPECT_EQ(linkMic->status(), c.status);
        EXPECT_EQ(roleSwitches(platform::RtcRole::Anchor), c.anchorSwitches);
        EXPECT_EQ(roleSwitches(platform::RtcRole::Audience), c.audienceSwitches);
        // The stage is checked twice, in the room's devices and in the page's microphone flag,
        // since the two could drift apart.
        EXPECT_EQ(!room->micMuted() && room->cameraOn(), c.onStage);
        EXPECT_EQ(page->pageMicOn(), c.onStage);
        QStringList actions;
        for (const QVariantMap& f : sent) actions << f.value("action").toString();
        EXPECT_EQ(actions, c.sentActions);
        EXPECT_EQ(toasts, c.toasts);
        // Leaving has to finish before the next case enters. The controls go before the page
        // because they were given a plain pointer to it; enter builds both anew, while the
        // controller itself lives on through the cases.
        test::runTask(session->leave());
        controls.reset();
        page.reset();
        toasts.clear();
    }
}

TEST_F(LinkMicControllerTest, TheHostsListsAndHisRoleWhateverLinkEnds) {
    enter(1, true, QStringLiteral("u1"));
    inbound("request", {{"userId", "u2"}, {"userName", "小明"}, {"userAvatar", "https://a/2.png"}});
    // The same user asking again adds neither a row nor a toast, which is why two requests and two
    // toasts come out of three events. The third event has no name and is announced as "用户".
    inbound("request", {{"userId", "u2"}, {"userName", "小明"}});
    inbound("request", {{"userId", "u3"}});
    ASSERT_EQ(linkMic->requests().size(), 2);
    EXPECT_EQ(toasts, (QStringList{"小明申请连麦", "用户申请连麦"}));

    linkMic->approve(QStringLiteral("u2"));
    // Approving twice must leave one linked row. The call passes just an id, so the name on that
    // row is carried over from the request.
    linkMic->approve(QStringLiteral("u2"));
    ASSERT_EQ(linkMic->linkedUsers().size(), 1);
    EXPECT_EQ(linkMic->linkedUsers().first().userName, QStringLiteral("小明"));
    EXPECT_EQ(linkMic->requests().size(), 1);

    // A user both asking and linked who accepts an invitation: the request
    // goes, no second linked row.
    inbound("request", {{"userId", "u2"}, {"userName", "小明"}});
    // Before this event u3 and u2 are asking and u2 is linked. Afterwards u3 alone is asking and
    // u2 is still linked once.
    inbound("accept_invite", {{"userId", "u2"}, {"userName", "小明"}});
    EXPECT_EQ(linkMic->linkedUsers().size(), 1);
    EXPECT_EQ(linkMic->requests().size(), 1);
    // A withdrawn request leaves the host's list.
    inbound("cancel", {{"userId", "u3"}});
    EXPECT_TRUE(linkMic->requests().isEmpty());

    // Ending a member's link, or hearing that one ended, keeps the host on
    // stage as he was.
    engine.clearOperations();
    linkMic->endLink(QStringLiteral("u2"));
    EXPECT_EQ(sent.last(),
              (QVariantMap{{"type", "link_mic"}, {"action", "end"}, {"meetingId", "m1"}, {"targetUserId", "u2"}}));
    // The row goes as soon as the host ends the link, without waiting for an "ended" event to come
    // back.
    EXPECT_TRUE(linkMic->linkedUsers().isEmpty());
    inbound("accept_invite", {{"userId", "u4"}});
    // The event names u4 and not the host, so it may touch the list but not his own role or
    // microphone.
    inbound("ended", {{"userId", "u4"}, {"targetUserId", "u4"}});
    EXPECT_TRUE(linkMic->linkedUsers().isEmpty());
    EXPECT_EQ(linkMic->status(), MyLinkMicStatus::none);
    EXPECT_FALSE(ops().contains(QStringLiteral("switchRole")));
    EXPECT_FALSE(ops().contains(QStringLiteral("stopLocalAudio")));
    EXPECT_TRUE(page->pageMicOn());
}

TEST_F(LinkMicControllerTest, CommandsCarryTheMeetingAndTheProfileAndNeedAMeeting) {
    prefs.insert(QStringLiteral("displayName"), QStringLiteral("小红"));
    enter(1, false, QString::fromUtf8(kGuest));
    linkMic->requestLink();
    // Comparing the whole map also catches keys that don't belong. An avatar that isn't stored is
    // sent as an empty string, not left out.
    EXPECT_EQ(sent.last(), (QVariantMap{{"type", "link_mic"},
                                        {"action", "request"},
                                        {"meetingId", "m1"},
                                        {"userName", "小红"},
                                        {"userAvatar", ""}}));
    inbound("approved", {{"userId", kGuest}});
    prefs.insert(QStringLiteral("userId"), QString());
    // The own id is taken away from both the preferences and the controller. Ending the own link
    // must still work: the frame carries an empty target and the status returns to none.
    linkMic->setMyUserId(std::nullopt);
    linkMic->endLink(QString());
    EXPECT_EQ(sent.last().value("targetUserId"), QStringLiteral(""));
    EXPECT_EQ(linkMic->status(), MyLinkMicStatus::none);

    // Without a meeting the sending operations are inert; the two local
    // ones still move the own status.
    test::runTask(session->leave());
    sent.clear();
    linkMic->requestLink();
    linkMic->approve(QStringLiteral("u3"));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(linkMic->status(), MyLinkMicStatus::none);
    // The invitation names the meeting just left; with no meeting active it must not move the
    // status.
    inbound("invite", {{"userId", "u1"}});
    EXPECT_EQ(linkMic->status(), MyLinkMicStatus::none);
}

TEST_F(LinkMicControllerTest, InANormalMeetingAnApprovalMovesNoRoleAndShowsNothing) {
    enter(0, false, QString::fromUtf8(kGuest));
    linkMic->requestLink();
    inbound("approved", {{"userId", kGuest}});
    // The status follows the approval in type 0 as well; what is missing there is the role switch
    // and the toast.
    EXPECT_EQ(linkMic->status(), MyLinkMicStatus::linked);
    EXPECT_FALSE(ops().contains(QStringLiteral("switchRole")));
    inbound("request", {{"userId", "u3"}});
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(LinkMicControllerTest, MalformedEventsAreDropped) {
    // Entered as the host of a type 1 meeting, where a well-formed request adds a row and a toast,
    // so empty lists at the end show that the events were dropped.
    enter(1, true, QStringLiteral("u1"));
    // The four events fail one by one: data that is a string, an action that is a number, a
    // meetingId that is a number, and an unknown action with the right types.
    deliver({{"type", "link_mic"}, {"data", "request"}});
    deliver({{"type", "link_mic"}, {"data", QVariantMap{{"action", 3}, {"meetingId", "m1"}}}});
    deliver({{"type", "link_mic"}, {"data", QVariantMap{{"action", "request"}, {"meetingId", 1}}}});
    deliver({{"type", "link_mic"}, {"data", QVariantMap{{"action", "wave"}, {"meetingId", "m1"}}}});
    EXPECT_TRUE(linkMic->requests().isEmpty());
    EXPECT_TRUE(toasts.isEmpty());
}

}  // namespace
}  // namespace qv
