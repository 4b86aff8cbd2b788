// The in-room services of two clients through the local server's echo:
// the chat with its history and unread count, raised hands with the
// creator's allow, emoji reactions with their particles, and the reset of
// all three on a road out of the meeting.

#include <gtest/gtest.h>

#include "features/meetings/meeting_api_service.h"
#include "features/meetings/meeting_chat_panel_state.h"
#include "features/meetings/meeting_chat_service.h"
#include "features/meetings/meeting_emoji_service.h"
#include "features/meetings/meeting_frame_channel.h"
#include "features/meetings/meeting_raise_hand_service.h"
#include "meeting_fixture.h"
#include "support/fake_meeting_environment.h"

namespace qv {
namespace {

using meetings::MeetingApiService;
using meetings::MeetingChatService;
using meetings::MeetingEmojiService;
using meetings::MeetingFrameChannel;
using meetings::MeetingRaiseHandService;
using meetings::ReactionOverlayState;

// One participant's side: a socket, the channel over it with the
// participant's own id, and the meeting it is in.
struct InteractionSide {
    // Not owned: it points at the client that signIn returned.
    WsClient* ws = nullptr;
    MeetingFrameChannel channel;
    meetings::MeetingState state;
    QString ownId;
    // Filled in order of arrival, so last() is the newest refusal.
    QList<QVariantMap> errors;
};

// Two members of one meeting, each with a socket and channel of its own, so a frame one side sends
// reaches the other only by way of the server. Services are built in the tests themselves, over
// these channels.
class MeetingInteractionsTest : public test::MeetingFixture {
protected:
    // The meeting is created while the host is signed in, which makes him its creator, and both
    // accounts are members before either socket connects. The REST client is left acting as the
    // guest, so a test that needs the host's REST calls has to switch back first.
    void SetUp() override {
        test::MeetingFixture::SetUp();
        actAs(host);
        const ApiResultMap created = test::runTask(MeetingApiService().create(QStringLiteral("周会"), 0));
        meetingId = created.value("data").toMap().value("meeting").toMap().value("meetingId").toString();
        ASSERT_FALSE(meetingId.isEmpty());
        actAs(guest);
        ASSERT_TRUE(MeetingApiService::succeeded(test::runTask(MeetingApiService().join(meetingId))));
        connectSide(hostSide, host);
        connectSide(guestSide, guest);
    }

    // Wires both directions: what a service sends goes through the fake signalling to the real
    // socket, and what the socket receives as another event is delivered to the side's channel.
    // The lambdas keep the addresses of the side and its socket, so the side must not move; as a
    // fixture member it doesn't.
    void connectSide(InteractionSide& side, const test::WsAccount& account) {
        side.ws = &signIn(account);
        side.ownId = QString::number(account.userId);
        WsClient* ws = side.ws;
        InteractionSide* s = &side;
        auto socket = std::make_shared<test::FakeMeetingSignalling>();
        // Reports success as soon as the frame is handed over. Whether the server accepted it
        // shows only in a later echo or error event.
        socket->onSend = [ws](const QVariantMap& frame) {
            ws->sendMap(frame);
            return true;
        };
        // The services take the user's own id from here; with it empty they have none, which two
        // tests below rely on.
        socket->myUserId = side.ownId;
        side.channel.bind(socket);
        QObject::connect(ws, &WsClient::otherEvent, &side.channel, &MeetingFrameChannel::deliver);
        // Refusals arrive by another signal than the meeting frames, so they never pass through
        // the channel and are gathered here.
        QObject::connect(ws, &WsClient::messageEvent, ws, [s](const QVariantMap& event) {
            if (event.value("type").toString() == QLatin1String("error")) s->errors.append(event);
        });
        meetings::MeetingInfo info;
        info.id = meetingId;
        // Compared by address: only the fixture's hostSide is marked as creator.
        info.isCreator = &side == &hostSide;
        side.state.enterMeeting(info);
        ASSERT_TRUE(waitAuthenticated(*ws));
    }

    QString meetingId;
    InteractionSide hostSide;
    InteractionSide guestSide;
};

// Follows one conversation in order, and each part builds on the message counts left by the one
// before: 1 after the host's line, 2 after the guest's long one, 3 with the panel open, 4 after
// the repeated start.
TEST_F(MeetingInteractionsTest, ChatGoesThroughTheEchoWithHistoryFirstAndUnreadOnlyForOthersWhileClosed) {
    MeetingChatService hostChat(&hostSide.channel);
    MeetingChatService guestChat(&guestSide.channel);
    // Counted at the channel, not the service, because guestChat has not started yet and holds
    // nothing to wait for.
    int guestFrames = 0;
    QObject::connect(&guestSide.channel, &MeetingFrameChannel::frameArrived, &guestSide.channel,
                     [&](const QVariantMap& e) { guestFrames += e.value("type") == QLatin1String("meeting_chat"); });
    actAs(host);
    test::runTask(hostChat.start(meetingId));
    ASSERT_TRUE(hostChat.subscribed());

    // Spaces only: nothing leaves. Spaces around: the text leaves trimmed,
    // and the sender's own echo raises no unread count.
    EXPECT_FALSE(hostChat.send(meetingId, QStringLiteral("   ")));
    EXPECT_TRUE(hostChat.send(meetingId, QStringLiteral("  大家好  ")));
    // The sender's list is filled by the echo and not by send(), hence the wait. One frame at the
    // server then shows that the line of spaces was not sent.
    ASSERT_TRUE(test::waitUntil([&] { return hostChat.messages().size() == 1; }));
    EXPECT_EQ(framesOfType("meeting_chat"), 1);
    const meetings::MeetingChatMessage first = hostChat.messages().first();
    EXPECT_EQ(first.content, QStringLiteral("大家好"));
    EXPECT_EQ(first.senderId, hostSide.ownId);
    EXPECT_EQ(first.senderName, QStringLiteral("host"));
    // The bounds tell the units apart: a present time in seconds is above 1.6 billion, while the
    // same time in milliseconds has 13 digits and would pass the upper bound of 100 billion.
    EXPECT_GT(first.timestamp, 1'600'000'000);
    EXPECT_LT(first.timestamp, 100'000'000'000) << "seconds, not milliseconds";
    EXPECT_EQ(hostChat.unread(), 0);

    // The guest comes later (after the first echo reached his socket): the
    // history brings what was said, then the live frames come; both sides
    // see the guest's long line cut to 200.
    ASSERT_TRUE(test::waitUntil([&] { return guestFrames == 1; }));
    // With the echo already behind him, the guest can have the first line from the history only.
    // Were it still on its way, it could arrive live as well and make two.
    actAs(guest);
    test::runTask(guestChat.start(meetingId));
    ASSERT_EQ(guestChat.messages().size(), 1);
    // Equality of the whole message: the history item and the live frame have to be read into the
    // same fields.
    EXPECT_EQ(guestChat.messages().first(), first);
    EXPECT_EQ(guestChat.unread(), 0);
    guestChat.send(meetingId, QString(250, QChar(u'长')));
    ASSERT_TRUE(test::waitUntil([&] { return hostChat.messages().size() == 2 && guestChat.messages().size() == 2; }));
    EXPECT_EQ(hostChat.messages().last().content.size(), 200);
    // The host has now received two lines, but the first was his own, so just the guest's counts.
    // The guest's count stays 0 although his panel is closed too, as the long line is his.
    EXPECT_EQ(hostChat.unread(), 1);
    EXPECT_EQ(guestChat.unread(), 0);

    // An open panel keeps the count at 0.
    hostChat.setPanelOpen(true);
    // Opening clears what had gathered, from 1 to 0; the next line then arrives without raising
    // it.
    EXPECT_EQ(hostChat.unread(), 0);
    guestChat.send(meetingId, QStringLiteral("收到"));
    ASSERT_TRUE(test::waitUntil([&] { return hostChat.messages().size() == 3; }));
    EXPECT_EQ(hostChat.unread(), 0);

    // The same id again keeps everything; the rows only ever grew.
    int inserted = 0;
    // Adds up the size of each inserted range, so a batch of rows would count in full. Both
    // handlers are connected before the repeated start, so that a reload of the three held lines
    // would show as insertions or as a reset.
    QObject::connect(hostChat.messageModel(), &QAbstractItemModel::rowsInserted, hostChat.messageModel(),
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    QObject::connect(hostChat.messageModel(), &QAbstractItemModel::modelReset, hostChat.messageModel(),
                     [&] { ADD_FAILURE() << "a chat frame reset the model"; });
    test::runTask(hostChat.start(meetingId));
    EXPECT_EQ(hostChat.messages().size(), 3);
    guestChat.send(meetingId, QStringLiteral("再见"));
    ASSERT_TRUE(test::waitUntil([&] { return hostChat.messages().size() == 4; }));
    // Only the farewell line was added; the repeated start with the same meeting id inserted
    // nothing.
    EXPECT_EQ(inserted, 1);

    // Someone who never joined reads no chat.
    const test::WsAccount stranger = makeAccount(QStringLiteral("stranger"));
    // A valid account is not enough: the history request is answered by membership of the meeting.
    actAs(stranger);
    EXPECT_FALSE(MeetingApiService::succeeded(test::runTask(MeetingApiService().getChatHistory(meetingId))));
}

// Delivers frames straight into the host's channel, past the server, so that shapes the server
// would not send can be tried. Delivery is synchronous, and the counts are therefore checked
// without waiting.
TEST_F(MeetingInteractionsTest, ChatFramesAndHistoryItemsAreReadStrictly) {
    MeetingChatService chat(&hostSide.channel);
    actAs(host);
    test::runTask(chat.start(meetingId));
    // The fraction in the timestamp is deliberate input: 1700000000.9 is expected to be held as
    // 1700000000.
    const QVariantMap base{{"type", "meeting_chat"}, {"meetingId", meetingId}, {"senderId", "7"},
                           {"senderName", "阿明"},   {"content", "<b>hi</b>"}, {"timestamp", 1700000000.9}};
    // Each case changes one field of the base frame. An empty key leaves the frame whole, and a
    // set key with an invalid value takes the field out, which separates a missing field from one
    // of the wrong type.
    struct Case {
        const char* what;
        QString key;
        QVariant value;  // invalid: the key is removed
        bool kept;
    };
    // Missing name or time is tolerated, but a field that is present with the wrong type drops the
    // whole frame. The three kept cases come first and fix the indices used below: 0 is the whole
    // frame, 1 has no name, 2 has no time.
    const QList<Case> cases{
        {"a whole frame", {}, {}, true},
        {"no name", "senderName", {}, true},
        {"no time", "timestamp", {}, true},
        {"a number as sender", "senderId", 7, false},
        {"a list as content", "content", QVariantList{"x"}, false},
        {"a text as time", "timestamp", "1700000000", false},
        {"a number as meeting", "meetingId", 1, false},
        {"another meeting", "meetingId", "m999", false},
        {"another type", "type", "emoji_reaction", false},
    };
    for (const Case& c : cases) {
        QVariantMap frame = base;
        if (!c.key.isEmpty()) {
            if (c.value.isValid())
                frame.insert(c.key, c.value);
            else
                frame.remove(c.key);
        }
        const qsizetype before = chat.messages().size();
        hostSide.channel.deliver(frame);
        EXPECT_EQ(chat.messages().size(), before + (c.kept ? 1 : 0)) << c.what;
    }
    ASSERT_EQ(chat.messages().size(), 3);
    // Others' markup stays text; the time is the local wall clock's.
    EXPECT_EQ(chat.messages().at(0).content, QStringLiteral("<b>hi</b>"));
    EXPECT_EQ(chat.messages().at(0).timestamp, 1700000000);
    // 1700000000 is 22:13:20 UTC, so 06:13 is the next morning at UTC+8; the expectation holds
    // only when the process runs in such a zone.
    EXPECT_EQ(meetings::meetingChatTime(chat.messages().at(0).timestamp), QStringLiteral("06:13"));
    EXPECT_EQ(chat.messages().at(1).senderName, QStringLiteral("未知用户"));
    // A line without a time gets an empty text instead of a clock time counted from zero.
    EXPECT_EQ(meetings::meetingChatTime(chat.messages().at(2).timestamp), QString());

    // An empty history keeps what is held; a malformed item fails the
    // whole load, and what is held stays too.
    test::runTask(chat.loadHistory(meetingId));
    EXPECT_EQ(chat.messages().size(), 3);
    server::ScriptedAnswer bad;
    bad.path = server::LocalServer::kApiBasePath + QStringLiteral("/api/meeting/") + meetingId + "/chat-history";
    bad.headers = {{"Content-Type", "application/json"}};
    // The first item is well formed and the second has a number as its sender. Since the count
    // stays at 3, the good item is not taken over alone.
    bad.body = R"({"success":true,"data":[{"senderId":"1","content":"ok","timestamp":1},{"senderId":2}]})";
    bad.times = 1;
    server->control().addScript(bad);
    test::ConsoleCapture console;
    test::runTask(chat.loadHistory(meetingId));
    EXPECT_EQ(chat.messages().size(), 3);
    EXPECT_TRUE(console.contains(QStringLiteral("[MeetingChatService] 加载聊天历史失败: ")));

    // A new meeting drops the old chat before its own history comes.
    test::runTask(chat.start(QStringLiteral("m404")));
    // The id is kept although no such meeting was created here; the old lines are gone whether or
    // not a new history arrives.
    EXPECT_TRUE(chat.messages().isEmpty());
    EXPECT_EQ(chat.meetingId(), QStringLiteral("m404"));
}

TEST_F(MeetingInteractionsTest, WithoutAStoredIdNoLineIsTheUsersOwn) {
    auto socket = std::make_shared<test::FakeMeetingSignalling>();
    socket->myUserId.clear();
    MeetingFrameChannel channel(socket);
    MeetingChatService chat(&channel);
    // The panel state reads the same chat and channel, so both must agree that the user's id is
    // unknown.
    meetings::MeetingChatPanelState panel(&chat, &channel);
    actAs(host);
    test::runTask(chat.start(meetingId));
    test::runTask(panel.loadMyUserId());
    EXPECT_FALSE(chat.myUserId().has_value());
    EXPECT_FALSE(panel.knowsMyUserId());
    // A line without a sender is nobody's own: it counts, and is not drawn
    // as the user's.
    channel.deliver({{"type", "meeting_chat"}, {"meetingId", meetingId}, {"content", "无人"}});
    EXPECT_EQ(chat.unread(), 1);
    // An empty sender must not be matched with a missing own id, or every line without a sender
    // would be drawn as the user's.
    EXPECT_FALSE(panel.isMine(QString()));
    // Opening goes through to the chat service, which clears the count and remembers that the
    // panel is open.
    panel.open();
    EXPECT_EQ(chat.unread(), 0);
    EXPECT_TRUE(chat.panelOpen());
}

TEST_F(MeetingInteractionsTest, AHandShowsRaisedOnlyWhenTheServerSaysSoAndOnlyTheCreatorAllowsIt) {
    MeetingRaiseHandService hostHands(&hostSide.channel, &hostSide.state);
    MeetingRaiseHandService guestHands(&guestSide.channel, &guestSide.state);
    test::runTask(hostHands.start());
    test::runTask(guestHands.start());

    guestHands.raiseHand(meetingId);
    // raiseHand() only sends. The hand goes up when the server's frame comes back, so right after
    // the call it is still down.
    EXPECT_FALSE(guestHands.myHandRaised());
    ASSERT_TRUE(test::waitUntil([&] { return guestHands.myHandRaised() && hostHands.raisedCount() == 1; }));
    EXPECT_EQ(hostHands.raisedUsers(), QStringList{guestSide.ownId});
    EXPECT_EQ(hostHands.raisedList(),
              (QVariantList{QVariantMap{{"userId", guestSide.ownId}, {"label", QStringLiteral("guest")}}}));
    // The host receives the same frame, but the user id in it is the guest's, so his own hand
    // stays down.
    EXPECT_FALSE(hostHands.myHandRaised());

    // Nobody but the creator allows: the server refuses and nothing moves.
    guestHands.allowSpeak(meetingId, guestSide.ownId);
    // The refusal is the signal to wait for; checking earlier would find the hand still up merely
    // because no answer had come. Its request type shows that an allow travels as a raise_hand
    // frame.
    ASSERT_TRUE(test::waitUntil([&] { return !guestSide.errors.isEmpty(); }));
    EXPECT_EQ(guestSide.errors.last().value("requestType").toString(), QStringLiteral("raise_hand"));
    EXPECT_TRUE(guestHands.myHandRaised());
    EXPECT_EQ(hostHands.raisedCount(), 1);

    hostHands.allowSpeak(meetingId, guestSide.ownId);
    // One allow from the creator takes the hand down on both sides, each through its own copy of
    // the server's frame.
    ASSERT_TRUE(test::waitUntil([&] { return !guestHands.myHandRaised() && hostHands.raisedCount() == 0; }));
    EXPECT_EQ(guestHands.raisedCount(), 0);

    // The guest raises and lowers again by himself.
    guestHands.raiseHand(meetingId);
    ASSERT_TRUE(test::waitUntil([&] { return hostHands.raisedCount() == 1; }));
    guestHands.lowerHand(meetingId);
    ASSERT_TRUE(test::waitUntil([&] { return hostHands.raisedCount() == 0 && !guestHands.myHandRaised(); }));
}

TEST_F(MeetingInteractionsTest, HandFramesAreJudgedLocallyWithoutAnIdOrAMeeting) {
    // Before the own id is known nothing counts as the user's own hand.
    auto socket = std::make_shared<test::FakeMeetingSignalling>();
    // The meeting is current in hostSide.state, so what is dropped below is dropped for its
    // content. The channel is a separate one that no server feeds.
    socket->myUserId.clear();
    MeetingFrameChannel channel(socket);
    MeetingRaiseHandService hands(&channel, &hostSide.state);
    test::runTask(hands.start());
    EXPECT_FALSE(hands.myUserId().has_value());
    // The arguments are variants so that a number or a list can be put where a text belongs;
    // without a name argument the key is absent.
    const auto frame = [](QVariant userId, QVariant action, QVariant name = {}) {
        QVariantMap f{{"type", "raise_hand"}, {"userId", userId}, {"action", action}};
        if (name.isValid()) f.insert("userName", name);
        return f;
    };
    // An empty id must not match the unknown own id. Of the rest only the first "5" counts: its
    // repeat, the numeric id, the list as name, the unknown action and the lowering of a hand that
    // was not up change nothing.
    channel.deliver(frame("", "raise"));
    channel.deliver(frame("5", "raise"));
    channel.deliver(frame("5", "raise", "重复"));
    channel.deliver(frame(6, "raise"));
    channel.deliver(frame("7", "raise", QVariantList{}));
    channel.deliver(frame("8", "wave"));
    channel.deliver(frame("9", "lower"));
    EXPECT_EQ(hands.raisedUsers(), QStringList{"5"});
    EXPECT_FALSE(hands.myHandRaised());
    // The repeat carried a name but did not replace the entry, so the label is still built from
    // the id.
    EXPECT_EQ(hands.raisedList().first().toMap().value("label").toString(), QStringLiteral("用户 5"));

    // No meeting current: a late frame of the last one changes nothing.
    hostSide.state.reset();
    // With the state reset, raising and lowering are both ignored, so the list stays as it was and
    // is not emptied by late frames.
    channel.deliver(frame("10", "raise", "迟到"));
    channel.deliver(frame("5", "lower"));
    EXPECT_EQ(hands.raisedUsers(), QStringList{"5"});
}

TEST_F(MeetingInteractionsTest, ReactionsEchoToEveryoneAndAtMostTenRise) {
    MeetingEmojiService hostEmoji(&hostSide.channel);
    MeetingEmojiService guestEmoji(&guestSide.channel);
    ReactionOverlayState hostOverlay(7u, &hostEmoji);
    hostEmoji.start();
    guestEmoji.start();

    guestEmoji.sendReaction(meetingId, QStringLiteral("🔥"));
    // Both sides are awaited: the sender's own service also gets its reaction from the echo.
    ASSERT_TRUE(test::waitUntil([&] { return hostOverlay.rowCount() == 1 && guestEmoji.reactionCount() == 1; }));
    EXPECT_EQ(hostOverlay.lastEmoji(), QStringLiteral("🔥"));
    EXPECT_EQ(hostEmoji.reactions().first().senderId, guestSide.ownId);
    EXPECT_EQ(hostEmoji.reactions().first().senderName, QStringLiteral("guest"));

    // Nothing leaves without a meeting or an emoji.
    const int sent = framesOfType("emoji_reaction");
    test::ConsoleCapture console;
    guestEmoji.sendReaction(QString(), QStringLiteral("👍"));
    guestEmoji.sendReaction(meetingId, QString());
    EXPECT_TRUE(console.contains(QStringLiteral("[MeetingEmojiService] 参数无效: meetingId=, emoji=👍")));
    EXPECT_EQ(framesOfType("emoji_reaction"), sent);

    // Eleven more within a second: the oldest particle and reaction go at
    // once; ten stay.
    MeetingFrameChannel channel;
    MeetingEmojiService emoji(&channel);
    ReactionOverlayState overlay(7u, &emoji);
    emoji.start();
    // Times run from ...000 to ...900 in steps of 90 ms, and an id is the sender and the time
    // joined by an underscore. The eleventh frame pushes out the one with i = 0, so the oldest
    // left is 3_1700000000090.
    for (int i = 0; i < 11; ++i) {
        channel.deliver({{"type", "emoji_reaction"},
                         {"meetingId", "any"},
                         {"senderId", "3"},
                         {"emoji", "👏"},
                         {"timestamp", 1700000000000LL + i * 90}});
    }
    EXPECT_EQ(emoji.reactionCount(), 10);
    EXPECT_EQ(overlay.rowCount(), 10);
    EXPECT_EQ(overlay.particles().first().id, QStringLiteral("3_1700000000090"));
    EXPECT_EQ(emoji.reactions().first().id, QStringLiteral("3_1700000000090"));

    // Two frames of one sender and time share an id and leave together;
    // malformed or empty ones bring nothing.
    const QVariantMap twin{{"type", "emoji_reaction"}, {"senderId", "4"}, {"emoji", "🎉"}, {"timestamp", 5}};
    channel.deliver(twin);
    channel.deliver(twin);
    channel.deliver({{"type", "emoji_reaction"}, {"senderId", 4}, {"emoji", "🎉"}, {"timestamp", 6}});
    channel.deliver({{"type", "emoji_reaction"}, {"senderId", "4"}, {"emoji", ""}, {"timestamp", 7}});
    ASSERT_EQ(overlay.rowCount(), 10);
    // A finished particle is reported by id, so one call removes both twins, 10 - 2 = 8, and the
    // service's list shrinks together with the overlay's.
    overlay.particleDone(QStringLiteral("4_5"));
    EXPECT_EQ(overlay.rowCount(), 8);
    EXPECT_EQ(emoji.reactionCount(), 8);
    for (const auto& r : emoji.reactions()) EXPECT_NE(r.id, QStringLiteral("4_5"));
}

// Pins the order of the random draws as well as the ranges: size, position, wobble, three per
// particle. An added or swapped draw would shift the values and part them from the reference
// generator.
TEST(MeetingReactionParticles, ASeededGeneratorGivesTheSameSpecsInRange) {
    MeetingFrameChannel channel;
    MeetingEmojiService emoji(&channel);
    ReactionOverlayState first(42u, &emoji);
    ReactionOverlayState second(42u, &emoji);
    QRandomGenerator reference(42u);
    const meetings::MeetingReaction reaction{"1_9", "1", "甲", "❤️"};
    for (int i = 0; i < 3; ++i) {
        const meetings::ParticleSpec a = first.makeSpec(reaction);
        const meetings::ParticleSpec b = second.makeSpec(reaction);
        // Drawn in separate statements to keep the order fixed. Each value is at least 0 and below
        // 1, so 0.5 gives a size of 24 + 6 = 30 and a wobble of 8 + 6 = 14.
        const double r1 = reference.generateDouble();
        const double r2 = reference.generateDouble();
        const double r3 = reference.generateDouble();
        EXPECT_EQ(a.id, QStringLiteral("1_9"));
        EXPECT_EQ(a.emoji, QStringLiteral("❤️"));
        EXPECT_DOUBLE_EQ(a.fontSize, 24 + 12 * r1);
        EXPECT_DOUBLE_EQ(a.x, r2);
        EXPECT_DOUBLE_EQ(a.wobble, 8 + 12 * r3);
        EXPECT_DOUBLE_EQ(a.fontSize, b.fontSize);
        EXPECT_GE(a.fontSize, 24);
        EXPECT_LT(a.fontSize, 36);
        EXPECT_LT(a.wobble, 20);
    }
}

TEST_F(MeetingInteractionsTest, EveryRoadOutEmptiesTheServicesAndLateFramesChangeNothing) {
    MeetingChatService chat(&hostSide.channel);
    MeetingEmojiService emoji(&hostSide.channel);
    // Uses the fixture's own state, the one the session writes to, and not hostSide.state, so that
    // leaving the session also ends the meeting for the hands.
    MeetingRaiseHandService hands(&hostSide.channel, &state);
    chat.attachTo(*session);
    emoji.attachTo(*session);
    hands.attachTo(*session);
    meetings::MeetingJoinAnswer fields;
    fields.id = meetingId;
    // Makes the meeting current in the shared state; without that the raised hand below would be
    // ignored.
    session->enterMeeting(fields, true);
    actAs(host);
    test::runTask(chat.start(meetingId));
    emoji.start();
    test::runTask(hands.start());
    chat.setPanelOpen(true);
    hostSide.channel.deliver({{"type", "meeting_chat"}, {"meetingId", meetingId}, {"senderId", "5"}, {"content", "x"}});
    hostSide.channel.deliver({{"type", "emoji_reaction"}, {"senderId", "5"}, {"emoji", "👍"}, {"timestamp", 1}});
    hostSide.channel.deliver({{"type", "raise_hand"}, {"userId", hostSide.ownId}, {"action", "raise"}});
    ASSERT_EQ(chat.messages().size(), 1);
    ASSERT_EQ(emoji.reactionCount(), 1);
    ASSERT_TRUE(hands.myHandRaised());

    // One call on the session has to reach all three services, which are linked to it only through
    // attachTo().
    session->forceLeave(QStringLiteral("会议已结束"));
    EXPECT_TRUE(chat.messages().isEmpty());
    EXPECT_FALSE(chat.meetingId().has_value());
    EXPECT_FALSE(chat.panelOpen());
    EXPECT_EQ(emoji.reactionCount(), 0);
    EXPECT_FALSE(hands.myHandRaised());
    EXPECT_EQ(hands.raisedCount(), 0);

    // The same kinds of frame as before, now after the leave. The reaction names no meeting, so it
    // cannot be turned away by a differing id; the service itself must have stopped taking frames.
    hostSide.channel.deliver({{"type", "meeting_chat"}, {"meetingId", meetingId}, {"senderId", "5"}, {"content", "y"}});
    hostSide.channel.deliver({{"type", "emoji_reaction"}, {"senderId", "5"}, {"emoji", "👍"}, {"timestamp", 2}});
    hostSide.channel.deliver({{"type", "raise_hand"}, {"userId", "5"}, {"action", "raise"}});
    EXPECT_TRUE(chat.messages().isEmpty());
    EXPECT_EQ(chat.unread(), 0);
    EXPECT_EQ(emoji.reactionCount(), 0);
    EXPECT_EQ(hands.raisedCount(), 0);
}

}  // namespace
}  // namespace qv
