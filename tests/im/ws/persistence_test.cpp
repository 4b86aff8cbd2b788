/*
 * Pushes server events at a signed-in client and checks what ends up in its local database and,
 * for acknowledgements, what the client sends back. The cases go through push(), which returns
 * once the client has announced the event and has no store write pending; only then are rows read.
 * Older copies, deleted messages and removed conversations show which later events the store must
 * ignore. Acknowledgements depend on the manual clock, so their case advances it in exact steps.
 * The client is disconnected and drained before the base fixture tears down.
 */
#include "ws_test_support.h"
#include "core/sdk/payload_readers.h"

namespace qv::test {
namespace {

class PersistenceTest : public WsFixture {
protected:
    // The authentication's resync of dirty conversations may be pausing
    // between requests on the manual clock: once disconnected, it ends at
    // its next step, before the store closes.
    void TearDown() override {
        // SetUp may have stopped before the sign-in, so client can still be null. The result of
        // the wait is not checked: a write that never ends does not fail the case here.
        if (client) {
            client->disconnect();
            clock.advance(1000);
            waitUntil([this] { return client->pendingPersistence() == 0; });
        }
        WsFixture::TearDown();
    }
    void SetUp() override {
        WsFixture::SetUp();
        account = makeAccount("alice");
        client = &signIn(account);
        // Frames of the authentication stay recorded after this, so a case that counts frames has
        // to clear them first.
        ASSERT_TRUE(waitAuthenticated(*client));
        db = databases.back().get();
    }

    // Pushes an event and waits until its store write has finished. Only
    // that event counts: an answer of the authentication's resync can come
    // in between, and waiting on it returned before this event had arrived
    // (its acknowledgement was then timed from a later clock).
    void push(const QVariantMap& event) {
        int seen = 0;
        // Stays empty when data is a list, a string or a map without an id; the event's type alone
        // then decides the match.
        const QString id = event.value("data").toMap().value("id").toString();
        const auto count = [&](const QVariantMap& e) {
            if (e.value("type") == event.value("type") &&
                (id.isEmpty() || e.value("data").toMap().value("id").toString() == id)) {
                ++seen;
            }
        };
        // An event may come out on either signal, so both raise the same counter. They are
        // disconnected at the end because the handler refers to locals of this call.
        auto conn = QObject::connect(client, &WsClient::messageEvent, count);
        auto conn2 = QObject::connect(client, &WsClient::groupEvent, count);
        realtime->pushEvent(account.userId, event);
        EXPECT_TRUE(waitUntil([&] { return seen > 0 && client->pendingPersistence() == 0; }, 5000))
            << event.value("type").toString().toStdString();
        QObject::disconnect(conn);
        QObject::disconnect(conn2);
    }

    QVariantList messagesOf(const QString& conv) { return runTask(db->messages().queryMessagesBySeq(conv, {})); }
    // A conversation without a row reads as an empty map, so isEmpty() is the test for a missing
    // row.
    QVariantMap conversation(const QString& conv) {
        return runTask(db->conversations().getConversation(conv)).value_or(QVariantMap());
    }

    WsAccount account;
    WsClient* client = nullptr;
    ImDatabase* db = nullptr;
};

QVariantMap msg(const QString& id, const QString& conv, qint64 seq, const QString& content) {
    return {{"id", id},           {"conversationId", conv}, {"seqId", seq},           {"senderId", "9"},
            {"content", content}, {"contentType", 0},       {"createdAt", 1000 + seq}};
}

// The same id arrives first with seq 5 and then with seq 4. The second copy must neither add a row
// nor overwrite the content, because the seq decides and not the order of arrival.
TEST_F(PersistenceTest, NewMessageIsStoredAndALowerSeqCopyIgnored) {
    push({{"type", "new_message"}, {"data", msg("m1", "c1", 5, "five")}});
    push({{"type", "new_message"}, {"data", msg("m1", "c1", 4, "older copy")}});
    const QVariantList rows = messagesOf("c1");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().toMap().value("content"), "five");
    EXPECT_EQ(rows.first().toMap().value("seq_id").toLongLong(), 5);
    // No event here creates the conversation explicitly, so a missing row passes as well; if there
    // is a row, its highest server seq must be 5.
    ASSERT_TRUE(waitUntil([&] {
        return conversation("c1").value("server_max_seq_id").toLongLong() == 5 || conversation("c1").isEmpty();
    }));
}

// The steps build on each other in one group: its row and the messages q1 to q4 from the first
// steps are what the later events change, so their order matters.
TEST_F(PersistenceTest, EachInboundTypeWritesItsRows) {
    push({{"type", "conversation_updated"}, {"data", QVariantMap{{"id", "g1"}, {"type", 1}, {"groupName", "G"}}}});
    ASSERT_FALSE(conversation("g1").isEmpty());

    // Messages come in two layouts: a query or sync answer names the conversation on the event and
    // lists messages under data, while a batch answer holds one such list per conversation inside
    // data. Together they store 2 + 1 + 1 = 4 rows.
    push({{"type", "v3_query_messages_response"},
          {"conversationId", "g1"},
          {"data", QVariantList{msg("q1", "g1", 1, "a"), msg("q2", "g1", 2, "b")}}});
    push({{"type", "sync_response"}, {"conversationId", "g1"}, {"data", QVariantList{msg("q3", "g1", 3, "c")}}});
    push({{"type", "v3_batch_sync_response"},
          {"data",
           QVariantList{QVariantMap{{"conversationId", "g1"}, {"data", QVariantList{msg("q4", "g1", 4, "d")}}}}}});
    EXPECT_EQ(messagesOf("g1").size(), 4);

    // q4 has the highest seq, so the conversation's preview must now show the recall notice. The
    // recalled message keeps its row, as the count of 3 after the deletion of q1 shows.
    push({{"type", "message_recalled"}, {"data", QVariantMap{{"messageId", "q4"}, {"conversationId", "g1"}}}});
    const auto preview = runTask(db->messages().getLatestMessagePreview("g1"));
    ASSERT_TRUE(preview.has_value());
    EXPECT_EQ(preview->value("display_content"), QStringLiteral("[消息已撤回]"));

    // The event names only the message, so the deletion has to work without a conversation id.
    push({{"type", "message_deleted"}, {"data", QVariantMap{{"messageId", "q1"}}}});
    EXPECT_EQ(messagesOf("g1").size(), 3);
    // A deleted message stays deleted when it arrives again.
    push({{"type", "new_message"}, {"data", msg("q1", "g1", 1, "a")}});
    EXPECT_EQ(messagesOf("g1").size(), 3);

    push({{"type", "group_settings_updated"}, {"data", QVariantMap{{"conversationId", "g1"}, {"muteAll", true}}}});
    EXPECT_EQ(conversation("g1").value("mute_all").toInt(), 1);
    push({{"type", "group_announcement_updated"},
          {"data", QVariantMap{{"conversationId", "g1"}, {"announcement", "hello"}}}});
    EXPECT_EQ(conversation("g1").value("announcement"), "hello");
    push({{"type", "read_point_updated"}, {"conversationId", "g1"}, {"userId", "9"}, {"readSeqId", 3}});
    EXPECT_EQ(conversation("g1").value("peer_read_seq_id").toLongLong(), 3);
    // Own read points are not stored from this event.
    push({{"type", "read_point_updated"},
          {"conversationId", "g1"},
          {"userId", QString::number(account.userId)},
          {"readSeqId", 9}});
    // Taking the user's own 9 would have raised the stored 3, so an unchanged 3 shows that the
    // event was passed over.
    EXPECT_EQ(conversation("g1").value("peer_read_seq_id").toLongLong(), 3);

    push({{"type", "group_read_update"},
          {"data", QVariantMap{{"conversationId", "g1"}, {"readMap", QVariantMap{{"9", 2}}}}}});
    EXPECT_EQ(runTask(db->groupFriends().getGroupReadMap("g1")).value("9"), 2);

    push({{"type", "group_member_joined"},
          {"data", QVariantMap{{"conversationId", "g1"},
                               {"memberCount", 2},
                               {"newMembers", QVariantList{QVariantMap{{"userId", "9"}, {"nickname", "n9"}},
                                                           QVariantMap{{"userId", "8"}}}}}}});
    EXPECT_EQ(runTask(db->groupFriends().getGroupMembers("g1")).size(), 2);
    EXPECT_EQ(conversation("g1").value("member_count").toInt(), 2);
    push({{"type", "group_member_left"}, {"data", QVariantMap{{"conversationId", "g1"}, {"userId", "8"}}}});
    EXPECT_EQ(runTask(db->groupFriends().getGroupMembers("g1")).size(), 1);

    push({{"type", "group_disbanded"}, {"conversationId", "g1"}});
    EXPECT_TRUE(conversation("g1").isEmpty());
}

// The group events as the server sends them: the group's own keys ("name",
// "avatarUrl", "myNickname") land in the row's columns.
TEST_F(PersistenceTest, GroupEventsAreStoredFromTheServersKeys) {
    // Counts how often the client reports a change of the list. The creation must do so once, and
    // the connection is dropped before the later updates so that they do not count.
    int listChanges = 0;
    auto changed = QObject::connect(client, &WsClient::conversationsChanged, [&] { ++listChanges; });
    const QVariantMap member{{"userId", "9"}, {"displayName", "Nine"}, {"myNickname", ""}, {"role", 0}};
    push({{"type", "group_created"},
          {"data", QVariantMap{{"conversationId", "g7"},
                               {"name", "周末爬山"},
                               {"avatarUrl", "https://a/g7.png"},
                               {"ownerId", "1"},
                               {"memberCount", 2},
                               {"members", QVariantList{member}}}}});
    QVariantMap row = conversation("g7");
    EXPECT_EQ(row.value("type").toInt(), 1);
    EXPECT_EQ(row.value("group_name"), QStringLiteral("周末爬山"));
    EXPECT_EQ(row.value("group_avatar"), QStringLiteral("https://a/g7.png"));
    EXPECT_EQ(row.value("member_count").toInt(), 2);
    // Without a last message the row previews the creation notice.
    EXPECT_EQ(row.value("last_message_content"), QStringLiteral("群聊创建成功，我们来聊天吧"));
    EXPECT_EQ(row.value("last_message_content_type").toInt(), 6);
    // The event has no time of its own, so the row must be given one.
    EXPECT_GT(row.value("last_message_time").toLongLong(), 0);
    EXPECT_EQ(runTask(db->groupFriends().getGroupMembers("g7")).size(), 1);
    // The list is told once the row is there to be read.
    EXPECT_EQ(listChanges, 1);
    QObject::disconnect(changed);

    push({{"type", "group_info_updated"}, {"data", QVariantMap{{"conversationId", "g7"}, {"name", "周日爬山"}}}});
    EXPECT_EQ(conversation("g7").value("group_name"), QStringLiteral("周日爬山"));
    EXPECT_EQ(conversation("g7").value("group_avatar"), QStringLiteral("https://a/g7.png"));
    push({{"type", "group_info_updated"},
          {"data", QVariantMap{{"conversationId", "g7"}, {"name", QVariant()}, {"avatarUrl", "https://a/new.png"}}}});
    row = conversation("g7");
    EXPECT_EQ(row.value("group_name"), QStringLiteral("周日爬山")) << "a null name is no rename";
    EXPECT_EQ(row.value("group_avatar"), QStringLiteral("https://a/new.png"));

    // Gives a marker text when the member has no row, so that a lost row cannot pass for a cleared
    // nickname in the last check.
    const auto nicknameOf9 = [&] {
        for (const QVariant& m : runTask(db->groupFriends().getGroupMembers("g7"))) {
            if (m.toMap().value("user_id").toString() == u"9") return m.toMap().value("my_nickname");
        }
        return QVariant(QStringLiteral("(no row)"));
    };
    push({{"type", "group_member_info_updated"},
          {"data", QVariantMap{{"conversationId", "g7"}, {"userId", "9"}, {"myNickname", "九哥"}}}});
    EXPECT_EQ(nicknameOf9(), QStringLiteral("九哥"));
    // An absent key means different things by event: here it clears the nickname, while in a group
    // info update an absent avatar leaves its column alone.
    push({{"type", "group_member_info_updated"}, {"data", QVariantMap{{"conversationId", "g7"}, {"userId", "9"}}}});
    EXPECT_TRUE(isNullValue(nicknameOf9()) || nicknameOf9().toString().isEmpty()) << "an absent nickname clears it";
}

TEST_F(PersistenceTest, AcknowledgementsCollectFor500Ms) {
    realtime->clearFrames();
    // a1 starts the 500 ms window, and the later messages do not restart it: a2 and a3 arrive at
    // 200, and the batch leaves at 200 + 299 + 1 = 500, not at 700.
    push({{"type", "new_message"}, {"data", msg("a1", "c7", 1, "x")}});
    clock.advance(200);
    push({{"type", "new_message"}, {"data", msg("a2", "c7", 2, "y")}});
    push({{"type", "new_message"}, {"data", msg("a3", "c8", 1, "z")}});
    clock.advance(299);
    // The condition never holds, so this only lets 80 ms of real time pass and gives a frame sent
    // too early the chance to arrive.
    waitUntil([] { return false; }, 80);
    EXPECT_EQ(framesOfType("batch_ack"), 0);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return framesOfType("batch_ack") == 1; }));
    const QVariantList acks = realtime->framesOfType("batch_ack").first().event.value("acks").toList();
    ASSERT_EQ(acks.size(), 3);
    EXPECT_EQ(acks[0].toMap().value("conversationId"), "c7");
    EXPECT_EQ(acks[2].toMap().value("conversationId"), "c8");

    // The previous window has been sent, so a4 opens a new one of 500 ms. A single acknowledgement
    // goes out as message_ack, with its fields directly on the event instead of in a list.
    push({{"type", "new_message"}, {"data", msg("a4", "c7", 3, "w")}});
    clock.advance(500);
    ASSERT_TRUE(waitUntil([&] { return framesOfType("message_ack") == 1; }));
    const QVariantMap one = realtime->framesOfType("message_ack").first().event;
    EXPECT_EQ(one.value("seqId").toInt(), 3);
    EXPECT_EQ(one.value("conversationId"), "c7");
}

TEST_F(PersistenceTest, MalformedPayloadsAreSkippedOrFailAlone) {
    // Wrong kinds: nothing stored, nothing crashes, the next message lands.
    push({{"type", "new_message"}, {"data", "not a map"}});
    // Each push also expects the client to announce the event, so even a malformed payload must
    // get through to the signal.
    push({{"type", "new_message"}, {"data", QVariantMap{{"id", "bad"}, {"conversationId", "c2"}, {"seqId", "x"}}}});
    push({{"type", "v3_query_messages_response"},
          {"conversationId", "c2"},
          {"data", QVariantList{1, "two", QVariantList{}}}});
    push({{"type", "group_settings_updated"},
          {"data", QVariantMap{{"conversationId", "c2"}, {"joinMode", QVariantMap{}}}}});
    push({{"type", "new_message"}, {"data", msg("ok", "c2", 1, "fine")}});
    // Searches by id instead of counting rows: the point is that the valid message got in after
    // the bad ones.
    bool stored = false;
    for (const QVariant& row : messagesOf("c2")) {
        stored = stored || row.toMap().value("id") == "ok";
    }
    EXPECT_TRUE(stored);
}

// A member joining adds to the stored members: those already stored keep
// their names and roles, one joining again takes the event's values.
TEST_F(PersistenceTest, JoinedMembersAreAddedToTheStoredOnes) {
    const auto joined = [](const QVariantList& members) {
        return QVariantMap{{"type", "group_member_joined"},
                           {"data", QVariantMap{{"conversationId", "g3"}, {"newMembers", members}}}};
    };
    push(joined({QVariantMap{{"userId", "9"}, {"displayName", "Nine"}, {"role", 2}},
                 QVariantMap{{"userId", "8"}, {"displayName", "Eight"}}}));
    // This event names only user 7. If an event's list replaced the stored members, 9 and 8 would
    // be gone after it.
    push(joined({QVariantMap{{"userId", "7"}, {"displayName", "Seven"}}}));
    push(joined({QVariantMap{{"userId", "8"}, {"displayName", "Eight again"}}}));
    // Keyed by user, so the size counts distinct users: 9, 8 and 7, with the second join of 8
    // adding none.
    std::map<std::string, QVariantMap> byUser;
    for (const QVariant& m : runTask(db->groupFriends().getGroupMembers("g3"))) {
        byUser[m.toMap().value("user_id").toString().toStdString()] = m.toMap();
    }
    const auto name = [&](const char* user) { return byUser[user].value("display_name").toString().toStdString(); };
    EXPECT_EQ(byUser.size(), 3u);
    EXPECT_EQ(name("9"), "Nine");
    EXPECT_EQ(byUser["9"].value("role").toInt(), 2);
    EXPECT_EQ(name("8"), "Eight again");
    EXPECT_EQ(name("7"), "Seven");
}

// The events by which the signed-in user enters or leaves a group make or
// drop the group's row; another member's leaving keeps it.
TEST_F(PersistenceTest, EnteringOrLeavingAGroupMakesOrDropsItsRow) {
    const QString me = QString::number(account.userId);
    struct Case {
        const char* name;
        QString conv;
        bool storedBefore;
        QVariantMap event;
        bool storedAfter;
    };
    const auto group = [](const char* type, QVariantMap data) { return QVariantMap{{"type", type}, {"data", data}}; };
    const QVariantList meJoining{QVariantMap{{"userId", me}}};
    // Each case has its own conversation id, so a group left in one case cannot influence the
    // next.
    const std::vector<Case> cases{
        {"joined myself, unknown group", "e1", false,
         group("group_member_joined", {{"conversationId", "e1"}, {"groupName", "G1"}, {"newMembers", meJoining}}),
         true},
        {"join approved", "e2", false,
         group("group_join_approved", {{"conversationId", "e2"}, {"groupName", "G2"}, {"memberCount", 3}}), true},
        {"another member left", "e3", true, group("group_member_left", {{"conversationId", "e3"}, {"userId", "9"}}),
         true},
        {"left myself", "e4", true, group("group_member_left", {{"conversationId", "e4"}, {"userId", me}}), false},
        {"quit, id in the data", "e5", true, group("group_quit_success", {{"conversationId", "e5"}}), false},
        {"disbanded by me, id on the event",
         "e6",
         true,
         {{"type", "group_disband_success"}, {"conversationId", "e6"}},
         false},
    };
    for (const Case& c : cases) {
        // The row is made and checked first, because a missing row afterwards would otherwise pass
        // without one ever having existed.
        if (c.storedBefore) {
            push({{"type", "conversation_updated"},
                  {"data", QVariantMap{{"id", c.conv}, {"type", 1}, {"groupName", "Before"}}}});
            ASSERT_FALSE(conversation(c.conv).isEmpty()) << c.name;
        }
        push(c.event);
        EXPECT_EQ(!conversation(c.conv).isEmpty(), c.storedAfter) << c.name;
    }
    EXPECT_EQ(conversation("e1").value("group_name"), "G1");
    EXPECT_EQ(conversation("e1").value("type").toInt(), 1);
    EXPECT_EQ(conversation("e2").value("group_name"), "G2");
    EXPECT_EQ(conversation("e2").value("member_count").toInt(), 3);
}

TEST_F(PersistenceTest, GroupSettingsChangeOnlyTheNamedColumns) {
    push({{"type", "conversation_updated"}, {"data", QVariantMap{{"id", "s1"}, {"type", 1}}}});
    const auto settings = [](const QVariantMap& values) {
        QVariantMap data = values;
        data.insert("conversationId", "s1");
        return QVariantMap{{"type", "group_settings_updated"}, {"data", data}};
    };
    // The second event has something to reset: addFriendMode goes from 2 back to 1 and joinMode
    // from 1 back to 0, while the other four columns keep the values set here.
    push(settings({{"muteAll", true},
                   {"addFriendMode", 2},
                   {"joinMode", 1},
                   {"searchable", false},
                   {"historyVisible", false},
                   {"blockLinks", true}}));
    // Null modes are their defaults again; what the event leaves out stays.
    push(settings({{"addFriendMode", QVariant()}, {"joinMode", QVariant()}}));
    const QVariantMap row = conversation("s1");
    const std::vector<std::pair<const char*, int>> expected{{"mute_all", 1},        {"block_links", 1},
                                                            {"add_friend_mode", 1}, {"join_mode", 0},
                                                            {"searchable", 0},      {"history_visible", 0}};
    for (const auto& [column, value] : expected) {
        EXPECT_EQ(row.value(column).toInt(), value) << column;
    }
}

TEST_F(PersistenceTest, PinnedMessagesAreTheEventsWholeList) {
    push({{"type", "conversation_updated"}, {"data", QVariantMap{{"id", "p1"}, {"type", 1}}}});
    QVariantList results;
    auto conn =
        QObject::connect(client, &WsClient::pinResultEvent, [&](const QVariantMap& data) { results.append(data); });
    const auto pinned = [&] {
        QStringList ids;
        for (const QVariant& m : runTask(db->conversations().getPinnedMessages("p1"))) {
            ids.append(m.toMap().value("messageId").toString());
        }
        return ids;
    };
    // An invalid QVariant leaves allPinned out of the event altogether, which is not the same as
    // sending an empty list.
    const auto event = [](const char* type, const QVariant& all) {
        QVariantMap data{{"conversationId", "p1"}};
        if (all.isValid()) {
            data.insert("allPinned", all);
        }
        return QVariantMap{{"type", type}, {"data", data}};
    };
    push(event("message_pinned", QVariantList{QVariantMap{{"messageId", "m1"}}, QVariantMap{{"messageId", "m2"}}}));
    EXPECT_EQ(pinned(), (QStringList{"m1", "m2"}));
    // An unpin carries what is still pinned, not what was removed: m2 stays and m1 goes.
    push(event("message_unpinned", QVariantList{QVariantMap{{"messageId", "m2"}}}));
    EXPECT_EQ(pinned(), QStringList{"m2"});
    // Without a list nothing counts as pinned, so the stored pins are cleared.
    push(event("message_unpinned", QVariant()));
    EXPECT_TRUE(pinned().isEmpty());
    EXPECT_EQ(results.size(), 3);
    QObject::disconnect(conn);
}

// The open conversation is being read: the server's unread count is not
// taken for it.
TEST_F(PersistenceTest, TheOpenConversationStaysWithoutUnread) {
    // Set before the events arrive, so that u1 is already open when they are stored. Both events
    // carry 4 unread: u1 is stored with 0 and u2 with 4.
    client->setActiveConversationId(QStringLiteral("u1"));
    for (const char* conv : {"u1", "u2"}) {
        push({{"type", "conversation_updated"}, {"data", QVariantMap{{"id", conv}, {"type", 0}, {"unreadCount", 4}}}});
    }
    EXPECT_EQ(conversation("u1").value("unread_count").toInt(), 0);
    EXPECT_EQ(conversation("u2").value("unread_count").toInt(), 4);
}

// A batch's entries for a conversation the user left are not stored.
TEST_F(PersistenceTest, BatchSyncLeavesOutRemovedConversations) {
    // No step here gives r1 a row first; the disbanding alone is enough for it to count as
    // removed.
    push({{"type", "group_disbanded"}, {"conversationId", "r1"}});
    push({{"type", "v3_batch_sync_response"},
          {"data",
           QVariantList{QVariantMap{{"conversationId", "r1"}, {"data", QVariantList{msg("b1", "r1", 1, "x")}}},
                        QVariantMap{{"conversationId", "r2"}, {"data", QVariantList{msg("b2", "r2", 1, "y")}}}}}});
    // Only the entry of r1 is dropped; the rest of the same batch is still stored.
    EXPECT_TRUE(messagesOf("r1").isEmpty());
    EXPECT_EQ(messagesOf("r2").size(), 1);
}

}  // namespace
}  // namespace qv::test
