/*
 * Checks the local server's group rules through connected clients: creation, muting, rights, the
 * member limit, join requests, announcements and moderation of messages. Commands sent through
 * groups act for the client that connected last, so the order of the connectAs calls decides whose
 * rights are tested. Results are read from the events a client receives and from the state in hub
 * or realtime. Since commands are answered asynchronously, a test waits for an event or a state
 * change before it checks or sends what depends on it.
 */
#include "features/groups/groups_fixture.h"

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

// The groups of the local server as two or three real clients see them.
class GroupServerTest : public test::GroupsFixture {
protected:
    // Sends a chat message from the client and answers whether the server
    // took it (ack) or refused it (failed, with its code).
    QString chatOutcome(WsClient& client, const QString& conversationId, const QString& clientId) {
        // ctx ends with this call and takes the connection with it, so the lambda cannot run later
        // with a reference to a dead outcome. It is declared after outcome and is therefore
        // destroyed first.
        QString outcome;
        QObject ctx;
        QObject::connect(&client, &WsClient::messageEvent, &ctx, [&](const QVariantMap& e) {
            const QVariantMap data = e.value("data").toMap();
            // The client may receive events about other messages meanwhile; only the answer with
            // this call's id counts, so callers use a new id for each message.
            if (data.value("clientMessageId").toString() != clientId) return;
            if (e.value("type") == "message_sent_ack") outcome = "sent";
            if (e.value("type") == "message_send_failed") outcome = data.value("code").toString();
        });
        // The frame is written by hand and sent directly, so the outcome is the server's decision.
        client.send(QString::fromUtf8(QJsonDocument::fromVariant(QVariantMap{{"type", "chat_message"},
                                                                             {"conversationId", conversationId},
                                                                             {"clientMessageId", clientId},
                                                                             {"content", "hi"},
                                                                             {"contentType", 1}})
                                          .toJson(QJsonDocument::Compact)));
        // EXPECT is used because gtest's ASSERT macros need a function that returns void. After a
        // timeout the outcome is returned empty and the caller's comparison fails too.
        EXPECT_TRUE(waitUntil([&] { return !outcome.isEmpty(); }));
        return outcome;
    }
};

TEST_F(GroupServerTest, CreatingAGroupAnswersTheCreatorAndStoresTheGroupForEveryMember) {
    // Bob connects first, which makes his database the first one, read below as databases[0]. The
    // creator connects second, so groups acts for the creator.
    WsClient& bobClient = connectAs(bob);
    test::GroupEventLog bobLog(bobClient);
    WsClient& mine = connectAs(me);
    test::GroupEventLog myLog(mine);
    groups->createGroup("周末", {id(bob)}, std::nullopt, 0, GroupChannel::defaultMaxMembers);
    ASSERT_TRUE(waitUntil([&] { return myLog.count("create_group_success") == 1; }));
    const QString conv = myLog.last("create_group_success")->value("conversationId").toString();
    EXPECT_EQ(myLog.last("create_group_success")->value("name"), "周末");
    ASSERT_TRUE(waitUntil([&] { return bobLog.count("group_created") == 1; }));
    const QVariantMap created = bobLog.last("group_created")->value("data").toMap();
    EXPECT_EQ(created.value("conversationId").toString(), conv);
    EXPECT_EQ(created.value("ownerId").toString(), id(me));
    // Only bob was named in the call; the creator is added as a member, which makes two.
    EXPECT_EQ(created.value("memberCount").toInt(), 2);
    ASSERT_NE(hub->group(conv), nullptr);
    EXPECT_EQ(hub->group(conv)->ownerId(), me.userId);
    // Bob's store has the group with its members.
    ASSERT_TRUE(waitUntil([&] { return runTask(databases[0]->conversations().getConversation(conv)).has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return runTask(databases[0]->groupFriends().getGroupMembers(conv)).size() == 2; }));
}

TEST_F(GroupServerTest, MuteAllRefusesPlainMembersMessagesButNotTheOwners) {
    const QString conv = hub->createGroup("禁言群", {me.userId, bob.userId});
    WsClient& bobClient = connectAs(bob);
    WsClient& mine = connectAs(me);
    test::GroupEventLog bobLog(bobClient);
    EXPECT_EQ(chatOutcome(bobClient, conv, "b1"), "sent");
    groups->setMuteAll(conv, true);
    // The setting and bob's next message travel over different connections. Waiting for his event
    // makes sure mute-all is in force before "b2" is sent.
    ASSERT_TRUE(waitUntil([&] { return bobLog.count("group_settings_updated") == 1; }));
    EXPECT_EQ(bobLog.last("group_settings_updated")->value("data").toMap().value("muteAll"), QVariant(true));
    EXPECT_EQ(chatOutcome(bobClient, conv, "b2"), "group_muted");
    EXPECT_EQ(chatOutcome(mine, conv, "m1"), "sent");

    // A muted member stays muted after mute-all is lifted.
    groups->setMuteAll(conv, false);
    groups->muteMember(conv, id(bob), true);
    // The wait reads the server's own state, so "b3" is sent only after the mute is stored. The
    // code member_muted instead of group_muted also shows that mute-all is no longer the reason.
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->members.value(bob.userId).muted; }));
    EXPECT_EQ(chatOutcome(bobClient, conv, "b3"), "member_muted");
    // Strangers cannot post into the group.
    WsClient& carolClient = connectAs(carol);
    EXPECT_EQ(chatOutcome(carolClient, conv, "c1"), "not_member");
}

// What a member may not do is refused and changes nothing.
TEST_F(GroupServerTest, RightsAndTheMemberLimitAreEnforced) {
    const QString conv = hub->createGroup("小群", {me.userId, bob.userId}, 3);
    WsClient& bobClient = connectAs(bob);
    QList<QVariantMap> errors;
    QObject::connect(&bobClient, &WsClient::messageEvent, &bobClient, [&](const QVariantMap& e) {
        if (e.value("type") == "error") errors.append(e);
    });
    // Bob is the client connected last, so these four commands are his and the errors arrive on
    // his connection.
    groups->kickMember(conv, id(me));
    groups->setMuteAll(conv, true);
    groups->disbandGroup(conv);
    groups->setAdmin(conv, id(bob), true);
    // Each command gives one error, so after the fourth all of them have been answered and an
    // unchanged group means they were refused. Reading the group below also shows that it was not
    // disbanded.
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 4; }));
    EXPECT_EQ(hub->group(conv)->members.size(), 2);
    EXPECT_FALSE(hub->group(conv)->muteAll);
    EXPECT_EQ(hub->group(conv)->members.value(bob.userId).role, 0);

    // The owner: the third member fits, a fourth does not.
    const auto dave = makeAccount("dave");
    WsClient& mine = connectAs(me);
    QList<QVariantMap> myErrors;
    QObject::connect(&mine, &WsClient::messageEvent, &mine, [&](const QVariantMap& e) {
        if (e.value("type") == "error") myErrors.append(e);
    });
    // The group has 2 of 3 places taken, and two more members would make 4. The invitation is
    // refused as a whole: carol is not let in either, although she alone would fit.
    groups->inviteMembers(conv, {id(carol), id(dave)});
    ASSERT_TRUE(waitUntil([&] { return myErrors.size() == 1; }));
    EXPECT_EQ(myErrors[0].value("message").toString(), "群成员已满");
    EXPECT_EQ(hub->group(conv)->members.size(), 2);
    groups->inviteMembers(conv, {id(carol)});
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->members.size() == 3; }));
}

TEST_F(GroupServerTest, ApprovalAddsTheApplicantOnceAndAKickAnnouncesTheLeave) {
    const QString conv = hub->createGroup("审批群", {me.userId, bob.userId});
    hub->mutableGroup(conv)->joinMode = 2;
    WsClient& bobClient = connectAs(bob);
    test::GroupEventLog bobLog(bobClient);
    WsClient& mine = connectAs(me);
    test::GroupEventLog myLog(mine);

    // The request is put into the server directly, yet the owner is still notified, with a pending
    // count of 1.
    const QString request = hub->addJoinRequest(conv, carol.userId, "让我进");
    ASSERT_TRUE(waitUntil([&] { return myLog.count("group_join_request_notification") == 1; }));
    EXPECT_EQ(myLog.last("group_join_request_notification")->value("data").toMap().value("pendingCount"), 1);
    groups->requestJoinRequests(conv);
    ASSERT_TRUE(waitUntil([&] { return myLog.count("join_requests_response") == 1; }));
    EXPECT_EQ(myLog.last("join_requests_response")->value("data").toList().size(), 1);
    groups->approveJoin(request);
    ASSERT_TRUE(waitUntil([&] { return myLog.count("group_approve_join_success") == 1; }));
    EXPECT_TRUE(hub->group(conv)->members.contains(carol.userId));
    ASSERT_TRUE(waitUntil([&] { return myLog.count("group_join_request_count_updated") == 1; }));
    // A decided request cannot be decided again.
    groups->rejectJoin(request);
    // The count of 0 is true from the start and would end the wait at once, so the condition also
    // asks for the reject frame to have been recorded.
    ASSERT_TRUE(waitUntil([&] {
        return myLog.count("group_reject_join_success") == 0 && !realtime->framesOfType("group_reject_join").isEmpty();
    }));

    groups->kickMember(conv, id(bob));
    ASSERT_TRUE(waitUntil([&] { return myLog.count("group_kick_success") == 1; }));
    // Bob is no longer a member by then, but he still receives the event about his own removal.
    ASSERT_TRUE(waitUntil([&] { return bobLog.count("group_member_left") == 1; }));
    EXPECT_FALSE(hub->group(conv)->members.contains(bob.userId));
}

TEST_F(GroupServerTest, AnnouncementsArePublishedAsAJsonListNewestFirstAndDeletedById) {
    const QString conv = hub->createGroup("公告群", {me.userId, bob.userId});
    WsClient& mine = connectAs(me);
    test::GroupEventLog myLog(mine);
    groups->setAnnouncement(conv, "第一条");
    groups->setAnnouncement(conv, "第二条");
    ASSERT_TRUE(waitUntil([&] { return myLog.count("group_announcement_updated") == 2; }));
    // The announcement field is a string that itself holds a JSON list, so it has to be parsed a
    // second time.
    const QString stored =
        myLog.last("group_announcement_updated")->value("data").toMap().value("announcement").toString();
    const QVariantList list = QJsonDocument::fromJson(stored.toUtf8()).toVariant().toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toMap().value("content"), "第二条");
    EXPECT_EQ(list[0].toMap().value("publisherName"), "me");
    // Deletes the newer entry by the id the server gave it. This causes the third update event,
    // and one of the two announcements is left.
    groups->deleteAnnouncement(conv, list[0].toMap().value("id").toString());
    ASSERT_TRUE(waitUntil([&] { return myLog.count("group_announcement_updated") == 3; }));
    ASSERT_EQ(hub->group(conv)->announcements.size(), 1);
}

// Another member's message is recalled or deleted for everyone only by the
// group's owner or an admin; a plain member may do so with their own only.
// A refusal leaves the stored message as it was.
TEST_F(GroupServerTest, OnlyTheOwnerAndAdminsRecallOrDeleteOthersMessagesForEveryone) {
    const QString conv = hub->createGroup("管理群", {me.userId, bob.userId, carol.userId});
    // The role is set directly in the server's state, so the test has an admin without sending a
    // command for it.
    hub->mutableGroup(conv)->members[bob.userId].role = 1;
    WsClient& owner = connectAs(me);
    WsClient& admin = connectAs(bob);
    WsClient& member = connectAs(carol);
    // The connections share this map. Keyed by message id, a refusal can be matched to its case
    // whichever client received it.
    QHash<QString, QString> refusals;  // message id -> error code
    for (WsClient* client : {&owner, &admin, &member}) {
        QObject::connect(client, &WsClient::messageEvent, client, [&refusals](const QVariantMap& e) {
            if (e.value("type") == "error")
                refusals.insert(e.value("messageId").toString(), e.value("code").toString());
        });
    }
    // Reads the messages anew on each call, so it can be polled while the server works. An unknown
    // id gives an empty map, whose flags read as false.
    const auto stored = [&](const QString& id) {
        for (const QVariant& v : realtime->storedMessages(conv)) {
            if (v.toMap().value("id").toString() == id) return v.toMap();
        }
        return QVariantMap();
    };
    // The author is a user id and not a client, so a message can come from anyone, whoever acts on
    // it. The refused rows are the plain member's attempts on messages by others.
    const struct {
        const char* label;
        WsClient* actor;
        qint64 author;
        bool recall;  // else delete for everyone
        bool allowed;
    } cases[] = {
        {"member recalls the owner's", &member, me.userId, true, false},
        {"member recalls an admin's", &member, bob.userId, true, false},
        {"member deletes the owner's for all", &member, me.userId, false, false},
        {"member recalls their own", &member, carol.userId, true, true},
        {"member deletes their own for all", &member, carol.userId, false, true},
        {"admin recalls a member's", &admin, carol.userId, true, true},
        {"admin deletes the owner's for all", &admin, me.userId, false, true},
        {"owner recalls a member's", &owner, carol.userId, true, true},
        {"owner deletes an admin's for all", &owner, bob.userId, false, true},
    };
    for (const auto& c : cases) {
        // Each case gets a message of its own, so a flag or refusal from an earlier case cannot
        // affect it.
        const QString id = realtime->appendMessage(conv, c.author, QString::fromUtf8(c.label)).value("id").toString();
        if (c.recall)
            c.actor->chat().recall(id);
        else
            c.actor->chat().remove(id, true);
        // Recalling and deleting set different flags, so the check has to look at the one that
        // belongs to the action.
        const char* flag = c.recall ? "isRecalled" : "isDeleted";
        // Either result ends the wait, so a wrong decision fails quickly in the checks below and
        // not by a timeout.
        ASSERT_TRUE(waitUntil([&] { return refusals.contains(id) || stored(id).value(flag).toBool(); })) << c.label;
        EXPECT_EQ(stored(id).value(flag).toBool(), c.allowed) << c.label;
        // value gives an empty string for an id that is not in the map, which is what an allowed
        // action must show.
        EXPECT_EQ(refusals.value(id), c.allowed ? QString() : QStringLiteral("forbidden")) << c.label;
    }
}

}  // namespace
}  // namespace qv
