/*
 * Follows server events from the socket to the client's signals and checks their side effects.
 * Most tests sign a client in, push an event from the test server and wait until a recorder, a
 * console capture or a fake collaborator shows the result. The recorder notes the name of the
 * stream and the payload side by side, so one index fits both lists. It is mostly created after
 * the sign-in's own answers are in, as these would otherwise be taken for results of the test.
 * Frames refused without a user, errors that end the session, forced logouts and friend changes
 * have tests of their own.
 */
#include "stream_recorder.h"
#include "support/fake_forced_logout_teardown.h"
#include "support/fake_pull_log_commands.h"
#include "support/fake_session_sync_steps.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

using DispatchTest = WsFixture;

// Leaves the "data" key out when none is given, so ev("ping") has no data at all while an empty
// QVariantMap yields an event with empty data.
QVariantMap ev(const QString& type, const QVariant& data = QVariant()) {
    QVariantMap e{{"type", type}};
    if (data.isValid()) {
        e.insert("data", data);
    }
    return e;
}

// Works on its own copy and returns it, so calls can be nested to add several top-level keys and
// the event passed in stays as it was.
QVariantMap with(QVariantMap e, const QString& key, const QVariant& value) {
    e.insert(key, value);
    return e;
}

// One pushed event and the streams it must reach. The order of the names does not matter, as both
// sides are sorted before they are compared.
struct Case {
    const char* name;
    QVariantMap event;
    QStringList streams;  // empty: nothing reaches a stream
};

TEST_F(DispatchTest, EveryInboundTypeReachesItsStreamsThroughTheSocket) {
    auto account = makeAccount("alice");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitSignedIn(client));
    // Answers to the requests made after the sign-in would otherwise be recorded under the first
    // cases.
    settle(80);
    const QVariantMap msg{{"id", "m1"}, {"conversationId", "c1"}, {"seqId", 1}, {"senderId", "7"}, {"content", "hi"}};
    const QVariantMap conv{{"conversationId", "g1"}};
    // All cases run through one client in this order, so what one leaves behind stays for the
    // next: the nickname "A" from the "userInfo" case is read back after the loop. In the "batch"
    // case the bare 5 is no event and must be skipped without losing the events on either side of
    // it.
    const std::vector<Case> cases{
        {"new_message", ev("new_message", msg), {"message"}},
        {"message_sent_ack", ev("message_sent_ack", QVariantMap{{"id", "m2"}, {"clientMessageId", "x"}}), {"message"}},
        {"message_send_failed", ev("message_send_failed", QVariantMap{{"clientMessageId", "y"}}), {"message"}},
        {"message_recalled", ev("message_recalled", QVariantMap{{"messageId", "m1"}}), {"message"}},
        {"message_deleted", ev("message_deleted", QVariantMap{{"messageId", "m9"}}), {"message"}},
        {"v3_query_messages_response",
         with(ev("v3_query_messages_response", QVariantList{}), "conversationId", "c1"),
         {"message"}},
        {"v3_batch_sync_response", ev("v3_batch_sync_response", QVariantList{}), {"message"}},
        {"sync_response", with(ev("sync_response", QVariantList{}), "conversationId", "c1"), {"message"}},
        {"v3_conversation_list_response", ev("v3_conversation_list_response", QVariantList{}), {"message"}},
        {"v3_conversation_sync_response", ev("v3_conversation_sync_response", QVariantList{}), {"message"}},
        {"conversation_updated", ev("conversation_updated", QVariantMap{{"id", "c1"}}), {"message"}},
        {"read_point_updated",
         with(with(ev("read_point_updated"), "conversationId", "c1"), "readSeqId", 1),
         {"message"}},
        {"profile_updated", ev("profile_updated", QVariantMap{}), {"message"}},
        {"error", with(ev("error"), "message", "boom"), {"message"}},
        {"message_delete_success", with(ev("message_delete_success"), "messageId", "m1"), {"message"}},
        {"group_read_update", ev("group_read_update", conv), {"groupRead", "group"}},
        {"group_settings_updated", ev("group_settings_updated", conv), {"groupSettings", "group"}},
        {"group_member_joined", ev("group_member_joined", conv), {"group"}},
        {"create_group_success", ev("create_group_success", conv), {"group"}},
        {"join_requests_response", ev("join_requests_response", conv), {"group"}},
        {"search_groups_response", ev("search_groups_response", QVariantList{}), {"group"}},
        {"group_apply_join_success", ev("group_apply_join_success", conv), {"group"}},
        {"message_pinned", ev("message_pinned", conv), {"pinResult", "group"}},
        {"wallet_balance_changed", ev("wallet_balance_changed", QVariantMap{}), {"wallet"}},
        {"active_sessions_response", ev("active_sessions_response", QVariantList{}), {"session"}},
        {"session_terminated", ev("session_terminated", QVariantMap{}), {"session"}},
        {"all_other_sessions_terminated", ev("all_other_sessions_terminated"), {"session"}},
        {"pin_message_success", ev("pin_message_success", QVariantMap{}), {"pinResult"}},
        {"userInfo_response", ev("userInfo_response", QVariantMap{}), {"userInfo"}},
        {"userInfo", ev("userInfo", QVariantMap{{"nickname", "A"}}), {"userInfo"}},
        {"friend_request_notification",
         ev("friend_request_notification", QVariantMap{{"fromUserId", "3"}}),
         {"friend"}},
        // The friend refresh asks for the conversation list, whose answer follows.
        {"friend_accepted_notification", ev("friend_accepted_notification"), {"friend", "message"}},
        {"incoming_call", ev("incoming_call", QVariantMap{{"roomId", "r1"}}), {"call"}},
        {"call_ended", ev("call_ended"), {"call"}},
        {"typing_status", ev("typing_status", QVariantMap{{"conversationId", "c1"}}), {"typing"}},
        {"presence_response", ev("presence_response", QVariantMap{{"online", true}}), {"presence"}},
        {"moment_deleted", ev("moment_deleted", QVariantMap{{"momentId", "mo1"}}), {"moment"}},
        {"new_device_login", ev("new_device_login", QVariantMap{{"deviceName", "pc"}}), {"newDeviceLogin"}},
        {"ping from server", ev("ping"), {"other"}},
        {"unknown type", ev("something_new", QVariantMap{}), {"other"}},
        {"no type", QVariantMap{{"data", QVariantMap{}}}, {"other"}},
        {"pong", ev("pong"), {}},
        {"media_keys_push", ev("media_keys_push", QVariantMap{{"keys", QVariantList{"k"}}}), {}},
        {"pull_log_cmd", ev("pull_log_cmd", QVariantMap{{"requestId", "r"}}), {}},
        // The meetings take their two events from the stream of other events.
        {"meeting_ended", ev("meeting_ended", QVariantMap{{"meetingId", "mt"}}), {"other"}},
        {"ended_meetings_sync", ev("ended_meetings_sync", QVariantMap{{"meetingIds", QVariantList{"mt"}}}), {"other"}},
        {"batch",
         with(ev("batch"), "messages",
              QVariantList{ev("typing_status", QVariantMap{}), 5, ev("presence_response", QVariantMap{})}),
         {"typing", "presence"}},
    };
    StreamRecorder rec(client);
    for (const Case& c : cases) {
        rec.clear();
        realtime->pushEvent(account.userId, c.event);
        // With nothing expected there is no condition to wait for, only a pause in which a wrong
        // event could show up.
        if (c.streams.isEmpty()) {
            settle(80);
        } else {
            // Waits for as many streams as expected, then a little longer, so that one too many is
            // caught by the comparison as well.
            ASSERT_TRUE(waitUntil([&] { return rec.streams.size() >= c.streams.size(); }, 3000)) << c.name;
            settle(30);
        }
        QStringList got = rec.streams;
        QStringList want = c.streams;
        // An event such as "group_read_update" reaches two streams, and which of them hears it
        // first is left open.
        got.sort();
        want.sort();
        EXPECT_EQ(got, want) << c.name;
    }
    // The answer to a message removal reaches the stream under its local name.
    rec.clear();
    // Pushed again on its own to look at the payload, since the loop compares only stream names.
    realtime->pushEvent(account.userId, with(ev("message_delete_success"), "messageId", "m7"));
    ASSERT_TRUE(waitUntil([&] { return !rec.payloads.isEmpty(); }));
    EXPECT_EQ(rec.payloads.first().toMap().value("type"), "message_deleted_local");
    EXPECT_EQ(client.currentUserInfo().value_or(QVariantMap()).value("nickname"), "A");
    // The loop has also sent an "error" event with the text "boom"; an error like that must not
    // have ended the session.
    EXPECT_TRUE(client.isAuthenticated());
}

// The server accepts the stored token, but the client has no user. Events meant for a user are
// dropped with a console line each, while the authentication answer and errors still get through.
TEST_F(DispatchTest, WithoutSignedInUserOnlyConnectionTypesPass) {
    auto account = makeAccount("bob");
    ConsoleCapture console;
    PreferencesBackend::instance().setString("userId", QString::number(account.userId));
    SecureStorage::instance().writeToken(account.token);
    databases.push_back(std::make_unique<ImDatabase>());  // no user set
    // Nobody signed in as far as the client knows; the stored token still
    // opens the socket.
    clients.push_back(
        std::make_unique<WsClient>(databases.back().get(), FakeSessionCredentials::of(QString(), account.token)));
    WsClient& client = *clients.back();
    client.setBaseUrl(realtime->url());
    // Looks at the server's side and at the node id, because the client never counts itself as
    // authenticated here, as the last check confirms.
    ASSERT_TRUE(waitUntil([&] { return realtime->authenticatedSockets() == 1 && client.nodeId().has_value(); }));
    StreamRecorder rec(client);
    realtime->pushEvent(0, ev("new_message", QVariantMap{{"id", "m1"}, {"conversationId", "c1"}}));
    realtime->pushEvent(0, ev("ping"));
    realtime->pushEvent(0, ev("debug_log_request"));
    // The batch is opened and its content judged by its own type: the drop line looked for below
    // names "typing_status".
    realtime->pushEvent(0, with(ev("batch"), "messages", QVariantList{ev("typing_status", QVariantMap{})}));
    // Pushed last on purpose: events are handled in arrival order, so once this one is out the
    // others have been decided.
    realtime->pushEvent(0, with(ev("error"), "message", "busy"));
    ASSERT_TRUE(waitUntil([&] { return rec.streams.contains("message"); }));
    settle(80);
    EXPECT_EQ(rec.streams, QStringList{"message"});
    for (const char* type : {"new_message", "ping", "debug_log_request", "typing_status"}) {
        EXPECT_TRUE(console.contains(QStringLiteral("[WS] drop pre-auth frame (no user): type=") + type)) << type;
    }
    EXPECT_FALSE(client.isAuthenticated());
}

TEST_F(DispatchTest, RemovedConversationIsSuppressedAndServerErrorsForceLogoutOrNot) {
    auto account = makeAccount("carol");
    ConsoleCapture console;
    WsClient& client = signIn(account, false);
    // Attached before the address is set, so the signal of the first sign-in cannot be missed.
    int ready = 0;
    QObject::connect(&client, &WsClient::authSuccessSignal, [&] { ++ready; });
    client.setBaseUrl(realtime->url());
    ASSERT_TRUE(waitAuthenticated(client));
    // The answers to the post-authentication requests are in before recording.
    ASSERT_TRUE(waitUntil([&] { return ready == 1; }));
    StreamRecorder rec(client);
    // From here on the client treats g5 as removed, which the message pushed next relies on.
    realtime->pushEvent(account.userId, with(ev("group_disbanded"), "conversationId", "g5"));
    ASSERT_TRUE(waitUntil([&] { return rec.streams.contains("group"); }));
    rec.clear();
    realtime->pushEvent(account.userId,
                        ev("new_message", QVariantMap{{"id", "gm"}, {"conversationId", "g5"}, {"seqId", 3}}));
    // A suppressed message reaches no stream, so the console line is the sign that it has been
    // handled.
    ASSERT_TRUE(waitUntil([&] { return console.contains("[WS] suppressed new_message for removed conversation"); }));
    EXPECT_TRUE(rec.streams.isEmpty());

    // Only the id under data's "convId": copied to the top and into data.
    realtime->pushEvent(account.userId, ev("typing_status", QVariantMap{{"convId", "c3"}}));
    ASSERT_TRUE(waitUntil([&] { return rec.streams.contains("typing"); }));
    EXPECT_EQ(rec.payloads.last().toMap().value("conversationId"), "c3");

    rec.clear();
    // A plain server complaint goes to the message stream and leaves the session alone.
    realtime->pushEvent(account.userId, with(ev("error"), "message", "rate_limited"));
    ASSERT_TRUE(waitUntil([&] { return rec.streams.contains("message"); }));
    EXPECT_TRUE(client.isAuthenticated());
    rec.clear();
    // The odd capitals show that the text is matched regardless of case.
    realtime->pushEvent(account.userId, with(ev("error"), "message", "Invalid TOKEN"));
    ASSERT_TRUE(waitUntil([&] { return rec.streams.contains("message") && rec.streams.contains("forceLogout"); }));
    // The logout counts as deliberate, so the client does not try to reconnect with the refused
    // token.
    EXPECT_TRUE(client.manuallyDisconnected());
}

// An error that answers one command fails that command only, whatever its
// text says; an error about the connection itself ends the session when its
// text or code says the session is no longer valid.
TEST_F(DispatchTest, ARefusedCommandFailsAloneWhileSessionErrorsLogOut) {
    // The code outranks the text: "Unauthorized" alone ends the session, but not with the code
    // "FORBIDDEN", while "request refused" ends it through "TOKEN_EXPIRED". Nor is the word alone
    // enough: "Unauthorized to kick members of this group" is about a permission, not the session.
    const struct {
        const char* message;
        const char* code;
        bool endsSession;  // when it is not the answer to a command
    } cases[] = {
        {"forbidden: not an admin of this group", "", false},
        {"Unauthorized to kick members of this group", "", false},
        {"Unauthorized", "FORBIDDEN", false},
        {"permission denied", "", false},
        {"only the author may change this", "", false},
        {"您无权执行此操作", "", false},
        {"Unauthorized", "", true},
        {"token expired", "", true},
        {"Authentication required", "", true},
        {"auth_failed", "", true},
        {"request refused", "TOKEN_EXPIRED", true},
        {"user not found", "", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh account and client for each row, as a row that ends the session leaves its
        // client refusing to connect.
        auto account = makeAccount(QStringLiteral("refused%1").arg(n++));
        WsClient& client = signIn(account, false);
        int ready = 0;
        QObject::connect(&client, &WsClient::authSuccessSignal, [&] { ++ready; });
        client.setBaseUrl(realtime->url());
        ASSERT_TRUE(waitAuthenticated(client)) << c.message;
        ASSERT_TRUE(waitUntil([&] { return ready == 1; })) << c.message;
        QVariantMap refusal{{"message", QString::fromUtf8(c.message)}};
        // An empty code stands for an error without one, so the key is left out instead of being
        // sent empty.
        if (*c.code) {
            refusal.insert("code", c.code);
        }
        // Makes the server answer the next kick with this error in place of its normal answer.
        realtime->setRefusal("group_kick", refusal);
        StreamRecorder rec(client);

        client.groups().kick("g1", "42");
        ASSERT_TRUE(waitUntil([&] { return rec.streams.contains("message"); })) << c.message;
        const QVariantMap error = rec.payloads.at(rec.streams.indexOf("message")).toMap();
        // The request type ties the error to the command it answers. The notice pushed later has
        // the same text and code but lacks this key.
        EXPECT_EQ(error.value("requestType").toString(), QStringLiteral("group_kick")) << c.message;
        // The session still answers other commands.
        rec.clear();
        // A full round trip after the refusal: an answer proves that the session still works,
        // which the client's own flags alone would not.
        client.requestConversationList();
        ASSERT_TRUE(waitUntil([&] { return rec.received("v3_conversation_list_response"); })) << c.message;
        EXPECT_FALSE(rec.streams.contains("forceLogout")) << c.message;
        EXPECT_TRUE(client.isAuthenticated()) << c.message;
        // Takes the refusal back, so that later rows start from a server that answers normally.
        realtime->setRefusal("group_kick", {});

        // The same error as a notice about the connection itself.
        rec.clear();
        // Built from the same refusal, so text and code are identical and only the missing request
        // type can make the outcome differ.
        QVariantMap notice = refusal;
        notice.insert("type", "error");
        realtime->pushEvent(account.userId, notice);
        // The error reaches the message stream after a logout it caused.
        ASSERT_TRUE(waitUntil([&] { return rec.streams.contains("message"); })) << c.message;
        EXPECT_EQ(rec.streams.contains("forceLogout"), c.endsSession) << c.message;
        // The three checks belong together: a session that ends is closed on purpose and no longer
        // authenticated, and one that does not end keeps both states unchanged.
        EXPECT_EQ(client.manuallyDisconnected(), c.endsSession) << c.message;
        EXPECT_EQ(client.isAuthenticated(), !c.endsSession) << c.message;
        // Closes the client of this row, including those whose session survived, before the next
        // one signs in.
        client.disconnect();
    }
}

// A pull command is refused until the loggers' wiring hands the connection
// what runs it; then it arrives whole: its data's keys on top of the event's
// own, under its own type.
TEST_F(DispatchTest, PullLogCommandsAreRefusedUntilAttachedThenRunWithTheirDataOnTop) {
    auto account = makeAccount("dora");
    ConsoleCapture console;
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitSignedIn(client));
    // Nothing is attached yet, so the command is only noted on the console. It is not kept for
    // later either: "p1" is missing from the commands counted below.
    realtime->pushEvent(account.userId, ev("pull_log_cmd", QVariantMap{{"requestId", "p1"}}));
    ASSERT_TRUE(waitUntil(
        [&] { return console.contains(QStringLiteral("[WS] pull_log_cmd received but executor not initialized")); }));

    auto commands = std::make_shared<FakePullLogCommands>();
    client.attachPullLogCommands(commands);
    // The request id stands both beside the data and inside it. The one inside wins, so the
    // command arrives with "p2" and not with "outer".
    realtime->pushEvent(account.userId, with(ev("debug_log_request", QVariantMap{{"requestId", "p2"}, {"v", 1}}),
                                             "requestId", "outer"));
    // Without data the event's own keys are all there is, so "p3" is taken from the top level.
    realtime->pushEvent(account.userId, with(ev("pull_log_cmd"), "requestId", "p3"));
    ASSERT_TRUE(waitUntil([&] { return commands->commands.size() == 2; }));
    EXPECT_EQ(commands->commands[0].value("type"), "debug_log_request");
    EXPECT_EQ(commands->commands[0].value("requestId"), "p2");
    EXPECT_EQ(commands->commands[0].value("v"), 1);
    EXPECT_EQ(commands->commands[1].value("type"), "pull_log_cmd");
    EXPECT_EQ(commands->commands[1].value("requestId"), "p3");

    // An attached runner that does not take the command is treated like a missing one, with the
    // same console line.
    commands->taking = false;
    // The line from the first, unattached command is still captured and would satisfy the wait
    // below at once.
    console.lines.clear();
    realtime->pushEvent(account.userId, with(ev("pull_log_cmd"), "requestId", "p4"));
    ASSERT_TRUE(waitUntil(
        [&] { return console.contains(QStringLiteral("[WS] pull_log_cmd received but executor not initialized")); }));
    // The refused "p4" must not have been recorded as run.
    EXPECT_EQ(commands->commands.size(), 2);
}

TEST_F(DispatchTest, ForceUpdateReasonWithDefaults) {
    auto account = makeAccount("dave");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    QString reason;
    QObject::connect(&client, &WsClient::forceLogoutEvent, [&](const QString& r) { reason = r; });
    realtime->pushEvent(account.userId, ev("force_update"));
    ASSERT_TRUE(waitUntil([&] { return !reason.isEmpty(); }));
    // The event carries no data, so everything after the type is a default. The parts are joined
    // by bars, and one without a value keeps its place as an empty part, hence the two bars in a
    // row.
    EXPECT_EQ(reason, QStringLiteral("force_update||请更新客户端|true|true"));
    EXPECT_EQ(client.status(), WsStatus::disconnected);
}

// The co_return after the throw is never reached but makes this a coroutine. The exception is
// therefore kept in the task and comes out where the task is awaited, not from the call that
// creates it.
QCoro::Task<void> teardownFailing() {
    throw std::runtime_error("store locked");
    co_return;
}

// The successful counterpart: a task that is already finished when the client awaits it.
QCoro::Task<void> teardownDone() { co_return; }

// The teardown runs before the reason is out, so every listener finds the
// session gone; one that fails still lets the reason out, or the user
// would stay on a page without a session.
TEST_F(DispatchTest, AForcedLogoutReportsItsReasonAfterTheTeardownEvenWhenItFails) {
    const struct {
        const char* user;
        bool fails;
    } cases[] = {{"fred", false}, {"gina", true}};
    for (const auto& c : cases) {
        auto account = makeAccount(c.user);
        WsClient& client = signIn(account);
        ASSERT_TRUE(waitAuthenticated(client)) << c.user;
        QStringList reasons;
        // Ends the connection below together with this row. The client lives on in the fixture,
        // and without the context its signal could still write to a list that is gone.
        QObject context;
        QObject::connect(&client, &WsClient::forceLogoutEvent, &context,
                         [&reasons](const QString& reason) { reasons.append(reason); });
        const auto teardown = std::make_shared<FakeForcedLogoutTeardown>();
        // Starts at -1 to tell a teardown that never ran from one that ran before any reason was
        // out, which gives 0.
        int reasonsDuringTeardown = -1;
        const bool fails = c.fails;
        // Counts the reasons heard at the moment the teardown is asked, which fixes the order of
        // the two without any timing.
        teardown->answer = [&reasons, &reasonsDuringTeardown, fails](QString) {
            reasonsDuringTeardown = int(reasons.size());
            return fails ? teardownFailing() : teardownDone();
        };
        client.attachForcedLogoutTeardown(teardown);

        client.forceLogout(QStringLiteral("您的账号在其他设备上登录"));
        ASSERT_TRUE(waitUntil([&] { return reasons.size() == 1; })) << c.user;
        EXPECT_EQ(teardown->reasons, QStringList{QStringLiteral("您的账号在其他设备上登录")}) << c.user;
        EXPECT_EQ(reasonsDuringTeardown, 0) << c.user;
        EXPECT_EQ(reasons.first(), QStringLiteral("您的账号在其他设备上登录")) << c.user;
        EXPECT_FALSE(client.isConnected()) << c.user;
        // The teardown's answer refers to variables of this row, so it is detached before they go
        // out of scope while the client stays.
        client.attachForcedLogoutTeardown(nullptr);
    }
}

TEST_F(DispatchTest, SecretsNeverReachTheConsole) {
    auto account = makeAccount("erin");
    ConsoleCapture console;
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitAuthenticated(client));
    realtime->pushEvent(
        account.userId,
        ev("media_keys_push", QVariantMap{{"keys", QVariantList{QVariantMap{{"key", "AESKEY-SECRET-1"}}}}}));
    realtime->pushEvent(account.userId,
                        ev("something_new", QVariantMap{{"nested", QVariantMap{{"accessToken", "TOKSECRET-2"},
                                                                               {"password", "PWSECRET-3"},
                                                                               {"mediaKey", "MKSECRET-4"}}}}));
    // The second event is the later one, so its line means that the first has been handled as
    // well; the pause catches lines written after it.
    ASSERT_TRUE(waitUntil([&] { return console.contains("something_new"); }));
    settle(80);
    // Searches all captured lines, those of the sign-in included, since a secret could slip out
    // anywhere and not just where the event is logged.
    for (const QString& line : console.lines) {
        for (const char* secret : {"AESKEY-SECRET-1", "TOKSECRET-2", "PWSECRET-3", "MKSECRET-4"}) {
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
        }
    }
    // The top-level token shows no part of itself, whatever its length.
    for (const char* token : {"abcdefghijKLMNOP", "short"}) {
        // One long and one short token: the short one must not be shown merely because there is
        // little of it to cut.
        const QString text = WsClient::formatForLog({{"type", "auth"}, {"token", token}});
        EXPECT_TRUE(text.contains("<redacted>")) << text.toStdString();
        // Looks for the first four characters, "abcd" or "shor", so that a shortened form of the
        // token fails too.
        EXPECT_FALSE(text.contains(QLatin1String(token).left(4))) << text.toStdString();
    }
    // Nested maps are written out over several lines, two spaces deeper at each level.
    EXPECT_EQ(WsClient::formatForLog({{"a", QVariantMap{{"b", 1}}}}),
              QStringLiteral("{\n  \"a\": {\n    \"b\": 1\n  }\n}"));
    const QString longText = WsClient::formatForLog({{"x", QString(2000, QLatin1Char('y'))}});
    EXPECT_TRUE(longText.startsWith(QStringLiteral("{\n  \"x\": \"yyy")));
    // 2000 characters of value plus the 13 of the frame around it.
    EXPECT_TRUE(longText.endsWith(QStringLiteral("... (已截断，总长 2013 字符)")));
    // The cut counts the whole text and not just the value: 10 characters of frame and 990 of the
    // value make the 1000 kept before the dots.
    EXPECT_EQ(longText.indexOf(QStringLiteral("...")), 1000);
}

// What some events do besides reaching their stream: the user info is the
// client's own before its listeners hear of it, the answer to a removal
// marks the stored message deleted, and an accepted friend asks for the
// conversation list at once and once more 1.5 s later.
TEST_F(DispatchTest, EventsWithEffectsBeyondTheirStream) {
    auto account = makeAccount("fay");
    WsClient& client = signIn(account);
    ASSERT_TRUE(waitSignedIn(client));
    ImDatabase& db = *databases.back();

    QString nicknameWhenHeard;
    QObject::connect(&client, &WsClient::userInfoEvent, [&] {
        // Reads the client's own state and not the signal's argument. If the client stored the
        // user info only after the signal, this would stay empty and the wait below would fail.
        nicknameWhenHeard = client.currentUserInfo().value_or(QVariantMap()).value("nickname").toString();
    });
    realtime->pushEvent(account.userId, ev("userInfo", QVariantMap{{"nickname", "Fay"}}));
    ASSERT_TRUE(waitUntil([&] { return !nicknameWhenHeard.isEmpty(); }));
    EXPECT_EQ(nicknameWhenHeard.toStdString(), "Fay");

    // Reads the database each time it is called, so it can be polled. A message marked deleted is
    // no longer among the rows, which the last check on it uses.
    const auto storedIds = [&] {
        QStringList ids;
        for (const QVariant& row : runTask(db.messages().queryMessagesBySeq("c1", {}))) {
            ids.append(row.toMap().value("id").toString());
        }
        return ids;
    };
    // The message has to be stored first; otherwise the list would be empty from the start and the
    // deletion would prove nothing.
    realtime->pushEvent(
        account.userId,
        ev("new_message", QVariantMap{{"id", "m1"}, {"conversationId", "c1"}, {"seqId", 1}, {"senderId", "7"}}));
    ASSERT_TRUE(waitUntil([&] { return storedIds() == QStringList{"m1"}; }));
    realtime->pushEvent(account.userId, with(ev("message_delete_success"), "messageId", "m1"));
    EXPECT_TRUE(waitUntil([&] { return storedIds().isEmpty(); }));

    // The sign-in may have asked for the conversation list too, so the count begins anew here.
    realtime->clearFrames();
    realtime->pushEvent(account.userId, ev("friend_accepted_notification"));
    ASSERT_TRUE(waitUntil([&] { return framesOfType("v3_conversation_list") == 1; }));
    // One millisecond short of the 1.5 s: the second request must not have gone out yet. The
    // single step after the pause completes the 1'500 and releases it.
    clock.advance(1'499);
    settle(80);
    EXPECT_EQ(framesOfType("v3_conversation_list"), 1);
    clock.advance(1);
    EXPECT_TRUE(waitUntil([&] { return framesOfType("v3_conversation_list") == 2; }));
}

// The friend list the client was handed: refreshed after the sign-in, and a
// deletion the server announces removed from it (under any of the id
// spellings the server has sent) before the list is refreshed and the
// conversations are said to have changed.
TEST_F(DispatchTest, AnnouncedFriendDeletionsReachTheAttachedFriendList) {
    auto account = makeAccount("alice");
    WsClient& client = signIn(account, false);
    auto friends = std::make_shared<FakeFriendListSync>();
    // Attached before the address is set, so the list is already there when the first sign-in asks
    // for its refresh.
    client.attachFriendList(friends);
    client.setBaseUrl(realtime->url());
    ASSERT_TRUE(waitSignedIn(client));
    ASSERT_TRUE(waitUntil([&] { return friends->refreshes == 1; }));
    int changed = 0;
    QObject::connect(&client, &WsClient::conversationsChanged, &client, [&] { ++changed; });

    // Each expected text is the friend's id, a slash and the conversation's id. The last row names
    // no conversation, so nothing follows the slash, but the friend is still removed.
    const std::vector<std::pair<QVariantMap, QString>> cases{
        {{{"friendId", "7"}, {"conversationId", "p_1_7"}}, "7/p_1_7"},
        {{{"userId", "8"}, {"convId", "p_1_8"}}, "8/p_1_8"},
        {{{"friendId", "9"}, {"conversation_id", "p_1_9"}}, "9/p_1_9"},
        {{{"friendId", "10"}}, "10/"},
    };
    QStringList expected;
    for (const auto& [data, removal] : cases) {
        SCOPED_TRACE(removal.toStdString());
        // Both counts go on from row to row, so each row is compared with its own starting point.
        const int refreshesBefore = friends->refreshes;
        const int changedBefore = changed;
        realtime->pushEvent(account.userId, ev("friend_deleted_notification", data));
        // The change signal is the last step of the handling, so once it is heard the removal and
        // the refresh can be checked without further waiting.
        ASSERT_TRUE(waitUntil([&] { return changed == changedBefore + 1; }));
        expected.append(removal);
        // Compares the whole history, so a removal made twice or left over from an earlier row is
        // noticed too.
        EXPECT_EQ(friends->removed, expected);
        EXPECT_EQ(friends->refreshes, refreshesBefore + 1);
    }

    // Without a friend to name nothing is removed; the list is still
    // refreshed.
    const int changedBefore = changed;
    // Carries only a conversation id, which is not enough for a removal; the refresh and the
    // change signal still follow.
    realtime->pushEvent(account.userId, ev("friend_deleted_notification", QVariantMap{{"conversationId", "c"}}));
    ASSERT_TRUE(waitUntil([&] { return changed == changedBefore + 1; }));
    EXPECT_EQ(friends->removed, expected);
}

// Every authentication asks the attached clean-up to clear the push token;
// the console says so only when the server took it.
TEST_F(DispatchTest, EachAuthenticationClearsThePushTokenThroughTheAttachedCleanup) {
    auto account = makeAccount("alice");
    WsClient& client = signIn(account, false);
    auto cleanup = std::make_shared<FakePushTokenCleanup>(true);
    // Attached before the first connection, so that the very first authentication already finds
    // it.
    client.attachPushTokenCleanup(cleanup);
    ConsoleCapture console;
    // Counts the lines instead of asking whether one exists, because the first sign-in's line
    // stays captured during the second.
    const auto clearedLines = [&] {
        return console.lines.filter(QStringLiteral("[Push] VoIP token cleared on server")).size();
    };
    client.setBaseUrl(realtime->url());
    ASSERT_TRUE(waitUntil([&] { return cleanup->calls == 1 && clearedLines() == 1; }));

    // From now on the clean-up reports failure, so the next authentication calls it but must write
    // no success line.
    cleanup->cleared = false;
    // Reset and connect bring about a second authentication with the same client and the same
    // clean-up.
    client.reset();
    runTask(client.connect());
    ASSERT_TRUE(waitSignedIn(client));
    // The answer is taken as the call returns: a line would be there by now.
    ASSERT_TRUE(waitUntil([&] { return cleanup->calls == 2; }));
    // Two calls but still one line: the second answer was a refusal and was not reported as a
    // success.
    EXPECT_EQ(clearedLines(), 1);
}

}  // namespace
}  // namespace qv::test
