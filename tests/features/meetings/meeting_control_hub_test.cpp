// The local server's host controls with two real clients: who may mute and
// whom, what each participant hears with the operator named, meeting-wide
// mutes only from the control side; the link-mic exchange between creator
// and member with every refusal; and who the room relay lets publish.

#include <gtest/gtest.h>

#include "features/meetings/meeting_api_service.h"
#include "meeting_control_hub.h"
#include "meeting_fixture.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using meetings::MeetingApiService;

// Runs the meeting hub against two signed-in WebSocket clients, the host and the guest. Meetings
// are made and joined through the API service, commands then go out as frames on a client or
// straight into the hub's control side, and the answers are read from what each client heard.
// Refusals show up in the console log of the sender. Because frames travel asynchronously, a test
// waits for an arrival or a refusal before it looks at the hub's state. The link-mic tests also
// ask the hub who is linked and who may publish.
class MeetingControlHubTest : public test::MeetingFixture {
protected:
    void SetUp() override {
        MeetingFixture::SetUp();
        hostWs = &signInAs(host);
        guestWs = &signInAs(guest);
        // The listeners are attached before the wait for authentication, so no event after it is
        // missed. The inbox is captured under a new name because C++17 lambdas can't capture a
        // structured binding directly.
        for (auto [client, inbox] : {std::pair{hostWs, &hostHeard}, std::pair{guestWs, &guestHeard}}) {
            QObject::connect(client, &WsClient::otherEvent, client,
                             [heard = inbox](const QVariantMap& e) { heard->append(e); });
            client->setBaseUrl(realtime->url());
        }
        // The tests send frames straight away, so both clients have to be authenticated first.
        ASSERT_TRUE(waitAuthenticated(*hostWs));
        ASSERT_TRUE(waitAuthenticated(*guestWs));
    }
    // A meeting of the type made by the host and joined by the guest.
    QString meetingOf(int type) {
        // The API calls run as whichever account acts at the time, so the order is host, create,
        // guest, join. The guest is still the acting account when this returns.
        actAs(host);
        const ApiResultMap made = test::runTask(MeetingApiService().create(QStringLiteral("发布会"), type, QString()));
        const QString id = made.value("data").toMap().value("meeting").toMap().value("meetingId").toString();
        actAs(guest);
        // EXPECT and not ASSERT, because a fatal assertion returns void and can't stand in a
        // function that returns a value.
        EXPECT_TRUE(MeetingApiService::succeeded(test::runTask(MeetingApiService().join(id))));
        return id;
    }
    // Filters by the outer type and keeps the order of arrival. Mute frames have their fields at
    // the top level, while link_mic events carry them in data.
    static QList<QVariantMap> ofType(const QList<QVariantMap>& heard, const QString& type) {
        QList<QVariantMap> out;
        for (const QVariantMap& e : heard) {
            if (e.value("type") == type) out.append(e);
        }
        return out;
    }
    void send(WsClient* from, const QVariantMap& frame) { from->sendMap(frame); }
    // A refusal reaches its sender as an error event, logged by his client.
    bool refused(const test::ConsoleCapture& console, const QString& message) {
        // Searches the whole capture, so an old line with the same text also counts; clear the
        // capture before expecting the same refusal twice.
        return test::waitUntil([&] { return console.contains(QStringLiteral("Server returned error: ") + message); });
    }
    QString hostId() const { return QString::number(host.userId); }
    QString guestId() const { return QString::number(guest.userId); }

    WsClient* hostWs = nullptr;
    WsClient* guestWs = nullptr;
    // The inboxes grow through the whole test, so the counts waited for below are running totals,
    // not new events.
    QList<QVariantMap> hostHeard;
    QList<QVariantMap> guestHeard;
};

TEST_F(MeetingControlHubTest, OnlyTheCreatorMutesAParticipantAndEveryoneHearsWhoDidIt) {
    const QString id = meetingOf(0);
    test::ConsoleCapture console;
    // Refused: a participant muting the host, a meeting-wide mute from a
    // client, a target outside the meeting.
    send(guestWs, {{"type", "mute_control"}, {"meetingId", id}, {"action", "mute_user"}, {"targetUserId", hostId()}});
    send(hostWs, {{"type", "mute_control"}, {"meetingId", id}, {"action", "mute_all"}});
    send(hostWs, {{"type", "mute_control"}, {"meetingId", id}, {"action", "mute_user"}, {"targetUserId", "999"}});
    EXPECT_TRUE(refused(console, QStringLiteral("只有主持人可以静音")));
    EXPECT_TRUE(refused(console, QStringLiteral("无效的静音操作")));

    // The frame claims a false operator name and asks for the camera too. What arrives must carry
    // the host's real id and name, and audio alone.
    send(hostWs, {{"type", "mute_control"},
                  {"meetingId", id},
                  {"action", "mute_user"},
                  {"muteTypes", QVariantList{"audio", "camera"}},
                  {"targetUserId", guestId()},
                  {"operatorName", "伪造"}});
    ASSERT_TRUE(test::waitUntil([&] { return !ofType(guestHeard, "mute_control").isEmpty(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !ofType(hostHeard, "mute_control").isEmpty(); }));
    // Only the allowed command came through, to both.
    EXPECT_EQ(ofType(hostHeard, "mute_control").size(), 1);
    // The host's refused commands went out before the allowed one on the same connection, so a
    // stray relay of theirs would have arrived ahead of it. One frame here therefore also covers
    // the target 999, whose refusal text isn't checked.
    ASSERT_EQ(ofType(guestHeard, "mute_control").size(), 1);
    const QVariantMap frame = ofType(guestHeard, "mute_control").first();
    EXPECT_EQ(frame.value("action"), QStringLiteral("mute_user"));
    EXPECT_EQ(frame.value("targetUserId"), guestId());
    EXPECT_EQ(frame.value("operatorId"), hostId());
    EXPECT_EQ(frame.value("operatorName"), QStringLiteral("host"));
    EXPECT_EQ(frame.value("muteTypes").toList(), QVariantList{"audio"});
}

TEST_F(MeetingControlHubTest, AMeetingWideMuteComesFromTheControlSideWithItsKeys) {
    const QString id = meetingOf(0);
    // Calls the hub directly, the way open to meeting-wide mutes, since the same action from a
    // client is refused. It returns false for a meeting the hub doesn't know, as with m404.
    ASSERT_TRUE(hub->controls().pushMeetingWideMute(id, {{"action", "mute_all"},
                                                         {"muteTypes", QVariantList{"audio", "camera"}},
                                                         {"immuneUsers", QVariantList{hostId()}}}));
    EXPECT_FALSE(hub->controls().pushMeetingWideMute(QStringLiteral("m404"), {{"action", "mute_all"}}));
    ASSERT_TRUE(test::waitUntil([&] { return !ofType(guestHeard, "mute_control").isEmpty(); }));
    ASSERT_TRUE(test::waitUntil([&] { return !ofType(hostHeard, "mute_control").isEmpty(); }));
    const QVariantMap frame = ofType(guestHeard, "mute_control").first();
    EXPECT_EQ(frame.value("meetingId"), id);
    EXPECT_EQ(frame.value("immuneUsers").toList(), QVariantList{hostId()});
    // Without an operator given none is invented.
    EXPECT_FALSE(frame.contains("operatorId"));
}

TEST_F(MeetingControlHubTest, ALinkMicRequestReachesTheCreatorAndHisAnswersTheMember) {
    const QString id = meetingOf(1);
    test::ConsoleCapture console;
    const QVariantMap base{{"type", "link_mic"}, {"meetingId", id}};
    // Copies the base and lays the given fields over it, so each frame starts from the same type
    // and meeting.
    auto with = [&](QVariantMap more) {
        QVariantMap f = base;
        for (auto it = more.cbegin(); it != more.cend(); ++it) f.insert(it.key(), it.value());
        return f;
    };
    // Nothing to approve yet; a member may not approve.
    send(hostWs, with({{"action", "approve"}, {"targetUserId", guestId()}}));
    // The two refusals differ: the creator is told that nobody has asked, the member that the
    // action isn't his to use.
    send(guestWs, with({{"action", "approve"}, {"targetUserId", guestId()}}));
    EXPECT_TRUE(refused(console, QStringLiteral("没有该用户的申请")));
    EXPECT_TRUE(refused(console, QStringLiteral("无效的连麦操作")));

    // Asked, withdrawn: the creator hears both.
    send(guestWs, with({{"action", "request"}, {"userName", "guest"}, {"userAvatar", ""}}));
    send(guestWs, with({{"action", "cancel"}}));
    ASSERT_TRUE(test::waitUntil([&] { return ofType(hostHeard, "link_mic").size() == 2; }));
    EXPECT_EQ(ofType(hostHeard, "link_mic")[0].value("data").toMap().value("action"), QStringLiteral("request"));
    EXPECT_EQ(ofType(hostHeard, "link_mic")[0].value("data").toMap().value("userId"), guestId());
    EXPECT_EQ(ofType(hostHeard, "link_mic")[1].value("data").toMap().value("action"), QStringLiteral("cancel"));
    // A withdrawn request cannot be approved.
    console.lines.clear();
    // The first refusal had this same text, so without the cleared lines the check would pass on
    // the old one.
    send(hostWs, with({{"action", "approve"}, {"targetUserId", guestId()}}));
    EXPECT_TRUE(refused(console, QStringLiteral("没有该用户的申请")));
    EXPECT_TRUE(ofType(guestHeard, "link_mic").isEmpty());
    EXPECT_FALSE(hub->controls().isLinked(id, guest.userId));

    // Asked again and approved: the member is linked and may publish.
    const quint32 roomId = hub->meeting(id)->roomId;
    // Even before any link the creator may publish in a type 1 meeting and the member may not. The
    // relay's question is put with the room number and the user id as text, unlike isLinked, which
    // takes the meeting id and a number.
    EXPECT_FALSE(hub->controls().mayPublish(roomId, guestId()));
    EXPECT_TRUE(hub->controls().mayPublish(roomId, hostId()));
    // A request without a name or avatar is accepted as well.
    send(guestWs, with({{"action", "request"}}));
    ASSERT_TRUE(test::waitUntil([&] { return ofType(hostHeard, "link_mic").size() == 3; }));
    send(hostWs, with({{"action", "approve"}, {"targetUserId", guestId()}}));
    ASSERT_TRUE(test::waitUntil([&] { return ofType(guestHeard, "link_mic").size() == 1; }));
    EXPECT_EQ(ofType(guestHeard, "link_mic")[0].value("data").toMap().value("action"), QStringLiteral("approved"));
    EXPECT_TRUE(hub->controls().mayPublish(roomId, guestId()));

    // The member ends his own link, not another's: both hear it, naming him.
    send(guestWs, with({{"action", "end"}, {"targetUserId", hostId()}}));
    EXPECT_TRUE(refused(console, QStringLiteral("不在连麦中")));
    // A refused "end" must leave the existing link untouched.
    EXPECT_TRUE(hub->controls().isLinked(id, guest.userId));
    send(guestWs, with({{"action", "end"}, {"targetUserId", guestId()}}));
    ASSERT_TRUE(test::waitUntil([&] { return ofType(guestHeard, "link_mic").size() == 2; }));
    // The host's four are request, cancel, request and ended; the guest's two are approved and
    // ended.
    ASSERT_TRUE(test::waitUntil([&] { return ofType(hostHeard, "link_mic").size() == 4; }));
    const QVariantMap ended = ofType(hostHeard, "link_mic").last().value("data").toMap();
    EXPECT_EQ(ended.value("action"), QStringLiteral("ended"));
    EXPECT_EQ(ended.value("targetUserId"), guestId());
    EXPECT_FALSE(hub->controls().mayPublish(roomId, guestId()));
}

TEST_F(MeetingControlHubTest, InvitationsComeFromTheControlSideAndADeclineReachesTheCreator) {
    const QString normal = meetingOf(0);
    // A type 0 meeting takes no invitations, and in a type 1 meeting the creator can't be invited
    // to his own stage.
    EXPECT_FALSE(hub->controls().invite(normal, guest.userId));
    const QString id = meetingOf(1);
    EXPECT_FALSE(hub->controls().invite(id, host.userId));
    ASSERT_TRUE(hub->controls().invite(id, guest.userId));
    ASSERT_TRUE(test::waitUntil([&] { return ofType(guestHeard, "link_mic").size() == 1; }));
    const QVariantMap invite = ofType(guestHeard, "link_mic")[0].value("data").toMap();
    EXPECT_EQ(invite.value("action"), QStringLiteral("invite"));
    // Although the call came from the control side, the invitation names the creator as the
    // inviter.
    EXPECT_EQ(invite.value("userId"), hostId());

    send(guestWs, {{"type", "link_mic"}, {"meetingId", id}, {"action", "decline_invite"}});
    ASSERT_TRUE(test::waitUntil([&] { return !ofType(hostHeard, "link_mic").isEmpty(); }));
    EXPECT_EQ(ofType(hostHeard, "link_mic").last().value("data").toMap().value("action"),
              QStringLiteral("decline_invite"));
    // Declined, it cannot be accepted any more; a new one can.
    test::ConsoleCapture console;
    send(guestWs, {{"type", "link_mic"}, {"meetingId", id}, {"action", "accept_invite"}});
    EXPECT_TRUE(refused(console, QStringLiteral("没有连麦邀请")));
    EXPECT_FALSE(hub->controls().isLinked(id, guest.userId));
    ASSERT_TRUE(hub->controls().invite(id, guest.userId));
    send(guestWs, {{"type", "link_mic"}, {"meetingId", id}, {"action", "accept_invite"}});
    // Waits on the hub's own state, as the accepting frame is still on its way when sendMap
    // returns.
    ASSERT_TRUE(test::waitUntil([&] { return hub->controls().isLinked(id, guest.userId); }));
    ASSERT_TRUE(test::waitUntil([&] { return ofType(hostHeard, "link_mic").size() == 2; }));
    EXPECT_EQ(ofType(hostHeard, "link_mic").last().value("data").toMap().value("action"),
              QStringLiteral("accept_invite"));

    // Leaving the meeting ends the link for good.
    actAs(guest);
    // Leaves through the API and not over the socket, so the hub has to drop the link on that path
    // too. The task has finished here, so no wait is needed.
    test::runTask(MeetingApiService().leave(id));
    EXPECT_FALSE(hub->controls().isLinked(id, guest.userId));
}

}  // namespace
}  // namespace qv
