// The room relay's admission, forwarding and fault switches, seen from two
// real engines (mostly audio: enough packets to count, little to encode; a
// picture where its colour tells whose it is).

#include <QSet>

#include "rtc_engine_fixture.h"

namespace {

using namespace qv::test::rtc;
using qv::platform::RtcRole;
using qv::test::waitUntil;

// Two engines meet in one relay room, and each check reads what their recorded events, levels and
// frame counters show. The table test gives every case a fresh pair of peers, runs the case's
// lambda, then has both leave and waits for an empty room, since the cases share the room and the
// user names. The lambdas act through the engines or through the relay's switches and poll with
// waitUntil, because results come some time after the call. The second test uses a publish gate
// instead, and counts the frames that arrive on each side.
struct RelayCase {
    const char* name;
    std::function<void(RtcRoomFixture& f, Peer& a, Peer& b)> run;
};

// Makes these members public here, so that the table's lambdas can use them through a reference to
// this class, whatever access the fixture gives them. They receive a plain RtcRoomFixture and cast
// it first.
class RtcRoomRelayTest : public RtcRoomFixture {
public:
    using RtcRoomFixture::enter;
    using RtcRoomFixture::kRoom;
    using RtcRoomFixture::params;
    using RtcRoomFixture::relay;
    using RtcRoomFixture::waitReports;
};

TEST_F(RtcRoomRelayTest, AdmissionForwardingAndFaults) {
    const QList<RelayCase> cases{
        {"a wrong userSig gives a negative onEnterRoom",
         [](RtcRoomFixture&, Peer& a, Peer&) {
             // All fields but the signature hold the values a good entry would have, so the
             // refusal can only be about userSig.
             qv::platform::RtcRoomParams wrong;
             wrong.sdkAppId = qv::server::RtcCredentials::kSdkAppId;
             wrong.userId = a.userId;
             wrong.roomId = RtcRoomRelayTest::kRoom;
             wrong.userSig = QStringLiteral("forged");
             a.engine->enterRoom(wrong, qv::platform::RtcScene::VideoCall, &a.events);
             // A refused entry is reported through the same "enter" event as a successful one; the
             // result code is what tells them apart.
             ASSERT_TRUE(waitUntil([&] { return a.events.events.contains("enter"); }, 5000));
             EXPECT_EQ(a.events.enterResult, qv::platform::rtc_error::kCredentialRefused);
         }},
        {"an audience member reaches no one until switchRole(anchor)",
         [](RtcRoomFixture& f, Peer& a, Peer& b) {
             // The cast holds because the loop passes *this, and TEST_F derives the running test
             // from RtcRoomRelayTest.
             auto& t = static_cast<RtcRoomRelayTest&>(f);
             a.engine->startLocalAudio(qv::platform::RtcAudioQuality::Speech);
             ASSERT_TRUE(t.enter(a, RtcRole::Audience));
             ASSERT_TRUE(t.enter(b));
             // Nothing can be awaited when nothing should happen. Letting reports go by at b gives
             // a's presence or sound time to turn up; without this the next two checks could pass
             // just because they ran too early.
             ASSERT_TRUE(t.waitReports(b, 2));
             EXPECT_FALSE(b.events.present.value(a.userId));
             EXPECT_EQ(b.engine->remoteAudioLevel(a.userId), 0.0);
             a.engine->switchRole(RtcRole::Anchor);
             ASSERT_TRUE(waitUntil([&] { return b.events.present.value(a.userId); }, 5000));
             ASSERT_TRUE(waitUntil([&] { return b.engine->remoteAudioLevel(a.userId) > 0.1; }, 8000));
         }},
        {"dropping 30 % of one member's packets makes the other report that member bad",
         [](RtcRoomFixture& f, Peer& a, Peer& b) {
             auto& t = static_cast<RtcRoomRelayTest&>(f);
             a.engine->startLocalAudio(qv::platform::RtcAudioQuality::Speech);
             ASSERT_TRUE(t.enter(a));
             ASSERT_TRUE(t.enter(b));
             // The good figure has to be seen first. Otherwise a bad one at the end might come
             // from the start of the connection and not from the dropped packets.
             ASSERT_TRUE(waitUntil(
                 [&] { return b.events.quality.value(a.userId) == qv::platform::RtcQuality::Excellent; }, 8000));
             t.relay.setDropShare(RtcRoomRelayTest::kRoom, a.userId, 0.3);
             ASSERT_TRUE(
                 waitUntil([&] { return b.events.quality.value(a.userId) >= qv::platform::RtcQuality::Bad; }, 8000));
         }},
        {"dropping a member's own packets makes his local quality bad, which ends with his time on stage",
         [](RtcRoomFixture& f, Peer& a, Peer&) {
             auto& t = static_cast<RtcRoomRelayTest&>(f);
             using qv::platform::RtcQuality;
             a.engine->startLocalAudio(qv::platform::RtcAudioQuality::Speech);
             ASSERT_TRUE(t.enter(a));
             ASSERT_TRUE(waitUntil([&] { return a.events.local == RtcQuality::Excellent; }, 8000));
             t.relay.setDropShare(RtcRoomRelayTest::kRoom, a.userId, 0.35);
             // Grades get worse as the enum's value rises, so this accepts Bad and whatever lies
             // beyond it.
             ASSERT_TRUE(waitUntil([&] { return a.events.local >= RtcQuality::Bad; }, 8000));
             // In the audience the relay reports nothing of him: the last
             // figure must not stand for his connection.
             a.engine->switchRole(RtcRole::Audience);
             ASSERT_TRUE(t.waitReports(a, 2));
             EXPECT_EQ(a.events.local, RtcQuality::Excellent);
             // Nor does a bad room follow him into the next one.
             a.engine->switchRole(RtcRole::Anchor);
             // No new drop share is set: the one from before still applies, so his figure turns
             // bad again as soon as he publishes.
             ASSERT_TRUE(waitUntil([&] { return a.events.local >= RtcQuality::Bad; }, 8000));
             a.engine->exitRoom();
             // The relay must have let go of him before he enters again, or the second entry could
             // count as the same user entering twice, which ends the first stay with reason 1.
             ASSERT_TRUE(waitUntil([&] { return t.relay.memberCount(RtcRoomRelayTest::kRoom) == 0; }, 5000));
             a.events.events.clear();
             ASSERT_TRUE(t.enter(a, RtcRole::Audience));
             ASSERT_TRUE(t.waitReports(a, 2));
             EXPECT_EQ(a.events.local, RtcQuality::Excellent);
         }},
        {"a cut gives onConnectionLost, the restore onConnectionRecovery",
         [](RtcRoomFixture& f, Peer& a, Peer&) {
             auto& t = static_cast<RtcRoomRelayTest&>(f);
             ASSERT_TRUE(t.enter(a));
             t.relay.setCut(RtcRoomRelayTest::kRoom, a.userId, true);
             ASSERT_TRUE(waitUntil([&] { return a.events.events.contains("lost"); }, 5000));
             // The cut is lifted only after the loss was reported; lifted sooner, there might be
             // no loss to recover from.
             t.relay.setCut(RtcRoomRelayTest::kRoom, a.userId, false);
             ASSERT_TRUE(waitUntil([&] { return a.events.events.contains("recovered"); }, 5000));
         }},
        {"the same user entering twice gives the first onExitRoom(1)",
         [](RtcRoomFixture& f, Peer& a, Peer& b) {
             auto& t = static_cast<RtcRoomRelayTest&>(f);
             ASSERT_TRUE(t.enter(a));
             // Bob's engine enters under alice's user id. The newcomer takes her place instead of
             // standing beside her, hence a count of 1 and not 2 below.
             b.engine->enterRoom(t.params(a.userId), qv::platform::RtcScene::VideoCall, &b.events);
             ASSERT_TRUE(waitUntil([&] { return a.events.exitReason == 1; }, 5000));
             EXPECT_EQ(t.relay.memberCount(RtcRoomRelayTest::kRoom), 1);
         }},
        {"dissolving gives onExitRoom(2)",
         [](RtcRoomFixture& f, Peer& a, Peer& b) {
             auto& t = static_cast<RtcRoomRelayTest&>(f);
             ASSERT_TRUE(t.enter(a));
             ASSERT_TRUE(t.enter(b));
             t.relay.dissolve(RtcRoomRelayTest::kRoom);
             ASSERT_TRUE(waitUntil([&] { return a.events.exitReason == 2 && b.events.exitReason == 2; }, 5000));
         }},
    };
    for (const RelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = makePeer(QStringLiteral("alice"), 0xff0000, 440);
        auto b = makePeer(QStringLiteral("bob"), 0x0000ff, 660);
        // A failed ASSERT inside the lambda returns from the lambda alone, so the leaving below
        // still takes place. The wait that follows is an ASSERT of the test itself and stops the
        // remaining cases, which would otherwise start in an occupied room.
        c.run(*this, *a, *b);
        a->engine->exitRoom();
        b->engine->exitRoom();
        ASSERT_TRUE(waitUntil([&] { return relay.memberCount(kRoom) == 0; }, 5000));
    }
}

}  // namespace

namespace {

using qv::platform::RtcStreamType;

// A room where only some may publish (a live meeting's creator and its
// linked members): an audience member asking for the stage reaches no one
// until the gate lets him, then his picture arrives in his colour; taken
// off stage, nothing of his is forwarded, and the one allowed all along
// goes on being seen.
TEST_F(RtcRoomRelayTest, AMemberPublishesOnlyWhileTheGateLetsHim) {
    QSet<QString> linked;
    // The gate reads linked by reference, so a later insert or remove changes its next answer
    // without setting it again. Alice passes whatever the set holds.
    relay.setPublishGate([&](quint32, const QString& userId) { return userId == u"alice" || linked.contains(userId); });
    auto a = makePeer(QStringLiteral("alice"), 0xff0000, 440);
    auto b = makePeer(QStringLiteral("bob"), 0x0000ff, 660);
    FrameCounter aSeesB, bSeesA;
    a->engine->startLocalPreview(true, 0);
    b->engine->startLocalPreview(true, 0);
    ASSERT_TRUE(enter(*a));
    ASSERT_TRUE(enter(*b, RtcRole::Audience));
    ASSERT_TRUE(waitUntil([&] { return b->events.video.value("alice"); }, 8000));
    b->engine->startRemoteView("alice", RtcStreamType::Big, bSeesA.viewId);

    // Not let through: a refusal, and nobody sees him.
    b->engine->switchRole(RtcRole::Anchor);
    ASSERT_TRUE(waitReports(*a, 2));
    EXPECT_FALSE(a->events.present.value("bob"));

    linked.insert(QStringLiteral("bob"));
    // The same request as the refused one, made again now that the gate's answer for bob has
    // changed.
    b->engine->switchRole(RtcRole::Anchor);
    ASSERT_TRUE(waitUntil([&] { return a->events.present.value("bob") && a->events.video.value("bob"); }, 8000));
    a->engine->startRemoteView("bob", RtcStreamType::Big, aSeesB.viewId);
    ASSERT_TRUE(waitUntil([&] { return aSeesB.frames >= 3; }, 10000));
    // Bob's picture is 0x0000ff and alice's 0xff0000. Her picture under his name would fail both
    // limits, while the distance from 255 and 0 leaves room for what coding does to a colour.
    EXPECT_GT(blue(aSeesB.averageColour()), 150);
    EXPECT_LT(red(aSeesB.averageColour()), 80);

    // The permission goes first, so that a new request from bob right after the demotion meets a
    // gate that is already shut.
    linked.remove(QStringLiteral("bob"));
    relay.demote(kRoom, QStringLiteral("bob"));
    ASSERT_TRUE(waitUntil([&] { return !a->events.present.value("bob"); }, 5000));
    // Frames already on their way when bob was demoted may still arrive; one more report is let by
    // before the counts are taken.
    ASSERT_TRUE(waitReports(*a, 1));
    const int seen = aSeesB.frames;
    const int aliceSeen = bSeesA.frames;
    ASSERT_TRUE(waitReports(*a, 2));
    EXPECT_EQ(aSeesB.frames, seen);
    // Alice's count must grow over the same stretch. A relay that had stopped forwarding
    // altogether would also leave bob's count unchanged.
    EXPECT_GT(bSeesA.frames, aliceSeen);

    a->engine->exitRoom();
    b->engine->exitRoom();
    ASSERT_TRUE(waitUntil([&] { return relay.memberCount(kRoom) == 0; }, 5000));
}

}  // namespace
