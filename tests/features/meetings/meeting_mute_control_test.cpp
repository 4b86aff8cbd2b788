// Host mute on the fake engine: the server's "mute_control" frames against
// the meeting-wide and own states, the microphone, camera and share they
// enforce and the toasts the page shows (one table); the locked microphone
// button; silencing on this device; the tiles' actions and names; and the
// reset on every road out, after which the next meeting has a working
// microphone.

#include <gtest/gtest.h>

#include "meeting_controls_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using platform::RtcEngineListener;

// The raw JSON frames below spell this id out as a literal, since a raw string cannot take the
// constant. Changing it here means changing it in those frames as well, or "me" stops being the
// target.
constexpr const char* kMe = "ab12cd34ef";

class MeetingMuteControlTest : public test::MeetingControlsFixture {};

// One row holds the state on entry, the frames to deliver and what must hold after the last of
// them. The rows are filled in by position and most fields are bools, so a swapped pair would
// still compile and only fail, or pass, at run time.
struct MuteCase {
    const char* name;
    const char* ownId;  // "" for none stored
    bool inMeeting;
    bool cameraOn;
    bool sharing;
    // Delivered in order, with nothing checked in between. The row that lifts a mute needs two
    // frames, because its microphone result depends on the first.
    QList<const char*> frames;
    // What follows.
    bool allAudio;
    bool allCamera;
    // Whether a host's mute holds on me now, as distinct from micMuted below, which is whether the
    // microphone is off. The two part ways when a mute is lifted: myAudio goes back to false while
    // micMuted stays true.
    bool myAudio;
    bool micMuted;
    bool cameraAfter;
    bool sharingAfter;
    // Only mutes aimed at a single user are listed here. The rows with a meeting-wide mute expect
    // the list to stay empty even though my own microphone goes off.
    QStringList audioMutedUsers;
    // The complete list in order of appearance, so a toast too many fails a row just as a missing
    // one does.
    QStringList toasts;
};

TEST_F(MeetingMuteControlTest, FramesChangeTheStatesTheMediaAndTheToastsAsTheyShould) {
    // The frames without a meetingId are taken as the current meeting's, while the one naming "m2"
    // is dropped. Without muteTypes a mute counts as audio: the first row ends with allAudio true
    // and allCamera false. The immune and operator rows show that allAudio describes the meeting,
    // not me: it is true there while myAudio is false.
    const QList<MuteCase> cases = {
        {"a meeting-wide mute without types is the microphone's",
         kMe,
         true,
         false,
         false,
         {R"({"type":"mute_control","action":"mute_all","operatorId":"u1","operatorName":"主持人"})"},
         true,
         false,
         true,
         true,
         false,
         false,
         {},
         {"主持人已开启全体静音"}},
        {"an immune user keeps his microphone but is told",
         kMe,
         true,
         false,
         false,
         {R"({"type":"mute_control","action":"mute_all","operatorId":"u1","immuneUsers":["ab12cd34ef"]})"},
         true,
         false,
         false,
         false,
         false,
         false,
         {},
         {"主持人已开启全体静音"}},
        {"the operator's own mute leaves him alone and silent",
         kMe,
         true,
         false,
         false,
         {R"({"type":"mute_control","action":"mute_all","operatorId":"ab12cd34ef"})"},
         true,
         false,
         false,
         false,
         false,
         false,
         {},
         {}},
        {"without an own id, a mute with no operator is still someone else's",
         "",
         true,
         false,
         false,
         {R"({"type":"mute_control","action":"mute_all","muteTypes":["audio"]})"},
         true,
         false,
         true,
         true,
         false,
         false,
         {},
         {"主持人已开启全体静音"}},
        {"camera and share types close an open camera and stop the share",
         kMe,
         true,
         true,
         true,
         {R"({"type":"mute_control","action":"mute_all","operatorId":"u1","muteTypes":["camera","screen_share"]})"},
         false,
         true,
         false,
         false,
         false,
         false,
         {},
         {"主持人已开启全体静音"}},
        {"a closed camera stays closed",
         kMe,
         true,
         false,
         false,
         {R"({"type":"mute_control","action":"mute_all","operatorId":"u1","muteTypes":["camera"]})"},
         false,
         true,
         false,
         false,
         false,
         false,
         {},
         {"主持人已开启全体静音"}},
        {"another's mute only lists him",
         kMe,
         true,
         false,
         false,
         {R"({"type":"mute_control","action":"mute_user","targetUserId":"u9","muteTypes":["audio"]})"},
         false,
         false,
         false,
         false,
         false,
         false,
         {"u9"},
         {}},
        {"lifting my mute tells me and leaves the microphone off",
         kMe,
         true,
         false,
         false,
         {R"({"type":"mute_control","action":"mute_user","targetUserId":"ab12cd34ef"})",
          R"({"type":"mute_control","action":"unmute_user","targetUserId":"ab12cd34ef"})"},
         false,
         false,
         false,
         true,
         false,
         false,
         {},
         {"主持人已将你静音", "主持人已解除你的静音"}},
        {"a per-user camera mute changes nothing but is told",
         kMe,
         true,
         false,
         false,
         {R"({"type":"mute_control","action":"mute_user","targetUserId":"ab12cd34ef","muteTypes":["camera"]})"},
         false,
         false,
         false,
         false,
         false,
         false,
         {},
         {"主持人已将你静音"}},
        {"malformed frames are dropped",
         kMe,
         true,
         false,
         false,
         {R"({"type":"mute_control","action":"mute_all","muteTypes":"audio"})", R"({"type":"mute_control","action":7})",
          R"({"type":"mute_control","action":"mute_all","immuneUsers":[7]})",
          R"({"type":"mute_control","action":"mute_user"})", R"({"type":"mute_control","action":"mute_everyone"})"},
         false,
         false,
         false,
         false,
         false,
         false,
         {},
         {}},
        {"a frame of another meeting is not this one's",
         kMe,
         true,
         false,
         false,
         {R"({"type":"mute_control","meetingId":"m2","action":"mute_all","operatorId":"u1"})"},
         false,
         false,
         false,
         false,
         false,
         false,
         {},
         {}},
        {"outside a meeting nothing is muted",
         kMe,
         false,
         false,
         false,
         {R"({"type":"mute_control","action":"mute_all","operatorId":"u1"})",
          R"({"type":"mute_control","action":"mute_user","targetUserId":"u9"})"},
         false,
         false,
         false,
         false,
         false,
         false,
         {},
         {}},
    };
    // All rows share one fixture, so each pass has to leave the meeting and clear up at its end,
    // or its mutes would carry over into the next row.
    for (const MuteCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inMeeting) {
            enter(0, false, QString::fromUtf8(c.ownId));
            // Toggling opens the camera because a meeting is entered with it closed; the rows that
            // leave cameraOn false rely on the same thing.
            if (c.cameraOn) room->toggleCamera();
            if (c.sharing) room->startScreenShare({});
        }
        // Entering, opening the camera and starting the share leave operations of their own. They
        // are dropped here so that the checks below see only what the frames caused.
        engine.clearOperations();
        toasts.clear();
        for (const char* f : c.frames) deliverJson(f);
        EXPECT_EQ(mute->allAudioMuted(), c.allAudio);
        EXPECT_EQ(mute->allCameraMuted(), c.allCamera);
        EXPECT_EQ(mute->myAudioMuted(), c.myAudio);
        EXPECT_EQ(room->micMuted(), c.micMuted);
        // The room's flag alone is not enough: the engine must have been told too. Only the last
        // call counts, so in the row that lifts a mute this also shows that the lift sent no
        // unmute after it.
        if (c.micMuted && QString::fromUtf8(c.ownId) == QLatin1String(kMe)) {
            EXPECT_EQ(lastArgs(QStringLiteral("muteLocalAudio")), QVariantList{true});
        }
        // Being spared means that the engine is not touched at all. An unmute sent to an immune
        // user would fail here although the microphone ends up in the right state.
        if (!c.micMuted) {
            EXPECT_FALSE(ops().contains(QStringLiteral("muteLocalAudio")));
        }
        // Without an own id the room was never entered: only the states count.
        if (c.inMeeting && *c.ownId != '\0') {
            EXPECT_EQ(room->cameraOn(), c.cameraAfter);
            // Checks both directions. With the camera open and then closed the right side is true
            // && !false, so the stop must be there; with a camera that was closed already it is
            // false, so a needless stop fails.
            EXPECT_EQ(ops().contains(QStringLiteral("stopLocalPreview")), c.cameraOn && !c.cameraAfter);
            // A mute that toggled the camera instead of closing it would open one that was closed,
            // and would show up here.
            EXPECT_FALSE(ops().contains(QStringLiteral("startLocalPreview")));
            EXPECT_EQ(ops().contains(QStringLiteral("stopScreenCapture")), c.sharing && !c.sharingAfter);
            // The page has a microphone state of its own for its button, and it has to follow the
            // room's when the host changes it.
            EXPECT_EQ(page->pageMicOn(), !c.micMuted);
        }
        EXPECT_EQ(room->isScreenSharing(), c.sharingAfter);
        EXPECT_EQ(mute->audioMutedUserList(), c.audioMutedUsers);
        EXPECT_EQ(toasts, c.toasts);
        // Runs for the row that never entered a meeting too, so leaving must also work with
        // nothing to leave. The three checks after it hold whatever the frames did before.
        test::runTask(session->leave());
        EXPECT_FALSE(mute->myAudioMuted());
        EXPECT_FALSE(mute->allAudioMuted());
        EXPECT_TRUE(mute->audioMutedUsers().isEmpty());
        // Both are used through -> again after the next enter(), which therefore supplies new
        // ones. They are dropped only once leave() has run to its end.
        controls.reset();
        page.reset();
    }
}

// While the mute holds, a press must change none of the three: the page's button, the room's flag
// and the engine. After the lift the same press works again.
TEST_F(MeetingMuteControlTest, TheMicrophoneButtonDoesNothingWhileTheHostHasMeMuted) {
    enter(0, false, QString::fromUtf8(kMe));
    deliverJson(R"({"type":"mute_control","action":"mute_user","targetUserId":"ab12cd34ef"})");
    ASSERT_TRUE(room->micMuted());
    page->toggleMic();
    EXPECT_FALSE(page->pageMicOn());
    EXPECT_TRUE(room->micMuted());
    // The true comes from the mute itself. A press that slipped through to the engine would have
    // added a later call with false, and that is the one lastArgs would return.
    EXPECT_EQ(lastArgs(QStringLiteral("muteLocalAudio")), QVariantList{true});

    deliverJson(R"({"type":"mute_control","action":"unmute_user","targetUserId":"ab12cd34ef"})");
    // Lifting the mute leaves the microphone off, so a single press turns it on. Had the lift
    // switched it on, this press would turn it off and the checks below would fail.
    page->toggleMic();
    EXPECT_TRUE(page->pageMicOn());
    EXPECT_FALSE(room->micMuted());
    EXPECT_EQ(lastArgs(QStringLiteral("muteLocalAudio")), QVariantList{false});
}

// The command only sends a frame. The muted list and the tile's label change when the server's
// frame comes back, so they show what the server has confirmed and not what was asked for.
TEST_F(MeetingMuteControlTest, TheHostsCommandsChangeNothingUntilTheServerAnswers) {
    enter(0, true, QStringLiteral("u1"));
    controls->toggleHostMute(QStringLiteral("u9"));
    ASSERT_EQ(sent.size(), 1);
    // The whole map is compared, so an additional key fails as well. The operator's name is sent
    // as an empty string and not left out.
    EXPECT_EQ(sent[0], (QVariantMap{{"type", "mute_control"},
                                    {"meetingId", "m1"},
                                    {"action", "mute_user"},
                                    {"muteTypes", QVariantList{"audio"}},
                                    {"targetUserId", "u9"},
                                    {"operatorName", ""}}));
    EXPECT_FALSE(mute->isAudioMuted(QStringLiteral("u9")));
    // The host mute is the first action of a creator's tile, and its label still offers to mute.
    EXPECT_EQ(controls->tileActions(QStringLiteral("u9")).first().toMap().value("label"), QStringLiteral("禁音"));

    deliverJson(R"({"type":"mute_control","action":"mute_user","targetUserId":"u9","operatorId":"u1"})");
    EXPECT_EQ(controls->tileActions(QStringLiteral("u9")).first().toMap().value("label"), QStringLiteral("取消禁音"));
    // The same call now sends the opposite action, because the direction is taken from the
    // confirmed state and not from the number of presses.
    controls->toggleHostMute(QStringLiteral("u9"));
    EXPECT_EQ(sent.last().value("action"), QStringLiteral("unmute_user"));
    // Neither the commands nor the server's frame about another member gives the host a toast.
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(MeetingMuteControlTest, TileActionsOfferTheHostMuteToTheCreatorOnly) {
    struct Case {
        bool creator;
        QStringList labels;
    };
    // The order matters to the other tests: the host mute comes first when it is offered and the
    // silencing on this device last, which is why they pick them with first() and last().
    for (const Case& c : {Case{true, {"禁音", "禁言"}}, Case{false, {"禁言"}}}) {
        SCOPED_TRACE(c.creator);
        enter(0, c.creator, QStringLiteral("u1"));
        QStringList labels;
        for (const QVariant& a : controls->tileActions(QStringLiteral("u9")))
            labels << a.toMap().value("label").toString();
        EXPECT_EQ(labels, c.labels);
        // A non-creator's host mute sends nothing even when asked.
        controls->runTileAction(QStringLiteral("u9"), QStringLiteral("meetingTileHostMute"));
        // The action is run by its name, past the menu that does not offer it. The creator check
        // must therefore also sit behind the menu, not just in the list of labels.
        EXPECT_EQ(sent.size(), c.creator ? 1 : 0);
        // Lets the second pass count its frames from zero.
        sent.clear();
        test::runTask(session->leave());
    }
}

// Silencing is a block kept by the room for this device. The engine's mute has to be repeated when
// the member's audio becomes available again, or he would be heard although the list still has
// him.
TEST_F(MeetingMuteControlTest, ASilencedMemberStaysSilentWhenHisAudioComesBack) {
    enter(0, false, QString::fromUtf8(kMe));
    engine.fireRoomEvent([](RtcEngineListener& l) { l.onRemoteUserEnterRoom(QStringLiteral("u9")); });
    // The two are me and u9. The engine's event is waited for, as the room need not have handled
    // it when fireRoomEvent returns.
    ASSERT_TRUE(test::waitUntil([&] { return room->memberCount() == 2; }));
    controls->toggleSilence(QStringLiteral("u9"));
    EXPECT_EQ(lastArgs(QStringLiteral("muteRemoteAudio")), (QVariantList{"u9", true}));
    EXPECT_EQ(room->blockedAudioUserList(), QStringList{"u9"});
    EXPECT_EQ(controls->tileActions(QStringLiteral("u9")).last().toMap().value("label"), QStringLiteral("取消禁言"));

    // The mute awaited below has the same arguments as the first one. Without clearing, the wait
    // would end at once on the old call and prove nothing.
    engine.clearOperations();
    engine.fireRoomEvent([](RtcEngineListener& l) { l.onUserAudioAvailable(QStringLiteral("u9"), true); });
    ASSERT_TRUE(test::waitUntil([&] { return ops().contains(QStringLiteral("muteRemoteAudio")); }));
    EXPECT_EQ(lastArgs(QStringLiteral("muteRemoteAudio")), (QVariantList{"u9", true}));

    controls->toggleSilence(QStringLiteral("u9"));
    EXPECT_EQ(lastArgs(QStringLiteral("muteRemoteAudio")), (QVariantList{"u9", false}));
    EXPECT_TRUE(room->blockedAudioUserList().isEmpty());
    // Nothing went to the server in the whole test, which sets this apart from the host mute.
    EXPECT_TRUE(sent.isEmpty());
}

TEST(MeetingParticipantName, AKnownNameElseUserAndTheLastFourOfTheId) {
    // A name that is known but empty counts as no name, so u8 falls back to its id.
    const QHash<QString, QString> names{{"u7", "小明"}, {"u8", ""}};
    EXPECT_EQ(meetings::meetingParticipantDisplayName(names, "u7"), QStringLiteral("小明"));
    // The last four characters of "ab12cd34ef" are "34ef". An id shorter than that, such as "ab"
    // below, is used whole.
    EXPECT_EQ(meetings::meetingParticipantDisplayName(names, "ab12cd34ef"), QStringLiteral("用户34ef"));
    EXPECT_EQ(meetings::meetingParticipantDisplayName(names, "ab"), QStringLiteral("用户ab"));
    EXPECT_EQ(meetings::meetingParticipantDisplayName(names, "u8"), QStringLiteral("用户u8"));
}

TEST_F(MeetingMuteControlTest, EveryRoadOutResetsAndTheNextMeetingHasAWorkingMicrophone) {
    using Road = std::function<void(meetings::MeetingFloating&)>;
    // The first three are tasks run to their end, while forceLeave is a plain call. The checks
    // after it do not wait, so its reset must be done by the time it returns.
    const QList<std::pair<const char*, Road>> roads = {
        {"own leave", [](meetings::MeetingFloating& s) { test::runTask(s.leave()); }},
        {"floating window's hang-up", [](meetings::MeetingFloating& s) { test::runTask(s.leaveFromFloating()); }},
        {"server's end", [](meetings::MeetingFloating& s) { test::runTask(s.leaveMeeting()); }},
        {"forced out", [](meetings::MeetingFloating& s) { s.forceLeave(QStringLiteral("会议已结束")); }},
    };
    for (const auto& [name, road] : roads) {
        SCOPED_TRACE(name);
        enter(1, false, QString::fromUtf8(kMe));
        // These frames put something into each place a road has to clear: the meeting-wide and own
        // mute, the list of muted users, and an invitation with its inviter.
        deliverJson(R"({"type":"mute_control","action":"mute_all","operatorId":"u1"})");
        deliverJson(R"({"type":"mute_control","action":"mute_user","targetUserId":"u9"})");
        deliverJson(
            R"({"type":"link_mic","data":{"action":"invite","meetingId":"m1","userId":"u1","userName":"主播"}})");
        // Asserted before leaving, because the checks after the road would pass without any reset
        // if the frames had not taken effect.
        ASSERT_TRUE(mute->myAudioMuted());
        ASSERT_EQ(linkMic->status(), meetings::MyLinkMicStatus::invited);
        road(*session);
        EXPECT_FALSE(mute->myAudioMuted());
        EXPECT_FALSE(mute->allAudioMuted());
        EXPECT_TRUE(mute->audioMutedUsers().isEmpty());
        EXPECT_FALSE(mute->operatorName().has_value());
        EXPECT_EQ(linkMic->status(), meetings::MyLinkMicStatus::none);
        EXPECT_FALSE(linkMic->hasInviter());
        controls.reset();
        page.reset();
        toasts.clear();
    }

    // A normal meeting after all that: the microphone is on and answers.
    enter(0, false, QString::fromUtf8(kMe), QStringLiteral("m2"));
    engine.clearOperations();
    EXPECT_FALSE(room->micMuted());
    EXPECT_TRUE(page->pageMicOn());
    // The first press mutes and the second unmutes, so the engine must end on false. A microphone
    // that was still locked, or had started off, would not get there.
    page->toggleMic();
    page->toggleMic();
    EXPECT_EQ(lastArgs(QStringLiteral("muteLocalAudio")), QVariantList{false});
}

// The engine keeps a mute from one meeting to the next, so clearing the meeting's own states is
// not enough: entry has to lift it explicitly, and in time.
TEST_F(MeetingMuteControlTest, TheNextMeetingsAudioStartsUnmutedInTheEngine) {
    enter(0, false, QString::fromUtf8(kMe));
    deliverJson(R"({"type":"mute_control","action":"mute_all","operatorId":"u1"})");
    test::runTask(session->leave());
    controls.reset();
    page.reset();
    // The entry's own operations: the engine's kept mute is lifted before
    // the microphone starts.
    prefs.insert(QStringLiteral("userId"), QString::fromUtf8(kMe));
    // The entry is done step by step here instead of through enter(), so that the operations can
    // be cleared between entering the meeting and starting the room.
    meetings::MeetingJoinAnswer f;
    f.id = QStringLiteral("m2");
    f.roomId = 52002;
    f.sdkAppId = 1400700000;
    f.userSig = QStringLiteral("sig");
    session->enterMeeting(f, false);
    // Drops the calls of the first meeting and of leaving it. What the log holds from here on
    // belongs to the new room's start.
    engine.clearOperations();
    test::runTask(session->startRoom());
    engine.fireEnterRoom(5);
    ASSERT_TRUE(test::waitUntil([&] { return state.isActive(); }));
    const QStringList names = ops();
    // The last call decides what the engine is left with. If there is none this is -1, which is
    // ruled out before it serves as an index.
    const int unmute = int(names.lastIndexOf(QStringLiteral("muteLocalAudio")));
    ASSERT_GE(unmute, 0);
    EXPECT_EQ(engine.operations().at(unmute).args, QVariantList{false});
    // Also fails if the microphone is never started: indexOf then gives -1, and no valid index is
    // below that.
    EXPECT_LT(unmute, names.indexOf(QStringLiteral("startLocalAudio")));
}

}  // namespace
}  // namespace qv
