/*
 * Checks how an arriving chat message becomes a desktop toast or an in-app banner, and how a tap
 * on either leads to its conversation. Tests send events through one fake message stream and read
 * the outcome from the fakes: the toaster's list, the page host, the window's show count and the
 * recorded changes of the open conversation. The fixture owns that state and the fakes reach it
 * through callbacks, so a change to `rows`, `active` or `ownId` between messages is what the next
 * callback reports. Conversation rows are fetched by coroutine, so a test waits for an expected
 * outcome, or runs the event loop once before asserting that nothing came of an event. The banner
 * tests add a manual clock, which lets them step through the display time exactly.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QSignalSpy>

#include "core/base/clock.h"
#include "core/base/debug_console.h"
#include "core/base/spawn.h"
#include "platform/fake/fake_platform.h"
#include "support/fake_chat_page_host.h"
#include "support/fake_chat_transport.h"
#include "support/fake_conversation_store.h"
#include "support/fake_meeting_states.h"
#include "support/fake_notified_window.h"
#include "support/fake_page_services.h"
#include "support/fake_toast_conversation_opener.h"
#include "support/test_support.h"
#include "ui/shell/conversation_opening.h"
#include "ui/shell/desktop_notification_service.h"
#include "ui/kit/detail_pane_controller.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/shell/in_app_message_banner.h"
#include "ui/shell/notification_preview.h"

namespace qv::ui {
namespace {

// Stands in for the WebSocket's message stream.
class NotificationEvents : public QObject {
    Q_OBJECT
public:
    // The listener is connected with `ctx` as its context object, so the connection ends when
    // `ctx` is destroyed, and the returned handle lets the subscriber drop it sooner. The returned
    // function holds `this`, so it must not be called after this object is gone.
    std::function<QMetaObject::Connection(QObject*, std::function<void(QVariantMap)>)> stream() {
        return [this](QObject* ctx, std::function<void(QVariantMap)> listener) {
            return connect(this, &NotificationEvents::arrived, ctx, [listener](const QVariantMap& e) { listener(e); });
        };
    }
    // `data` is taken by value because the conversation id is written into it; an id the caller
    // put there is replaced. No sender is filled in, so a test that needs one passes `senderId`
    // itself.
    void message(const QString& conversationId, QVariantMap data) {
        data.insert(QStringLiteral("conversationId"), conversationId);
        Q_EMIT arrived({{"type", "new_message"}, {"data", data}});
    }
Q_SIGNALS:
    // Tests emit this directly for envelopes that message() cannot build, such as another event
    // type or `data` that is not a map.
    void arrived(const QVariantMap& e);
};

// `id` is taken by value so that it lives in the coroutine's own frame, while `rows` is only
// pointed to and must outlive the task. An unknown id gives nullopt rather than an empty map,
// which keeps "no such conversation" apart from a row with few fields.
QCoro::Task<std::optional<QVariantMap>> rowFrom(QHash<QString, QVariantMap>* rows, QString id) {
    if (!rows->contains(id)) co_return std::nullopt;
    co_return rows->value(id);
}

// The wiring the services see: a message stream, conversation rows, the
// open conversation, the detail pane or a root navigator.
class NotificationTest : public ::testing::Test {
protected:
    // The open conversation is `active`, each change written down.
    std::shared_ptr<test::FakeChatTransport> transport() {
        // Each call makes a new fake, yet they all work on the fixture's `events`, `active` and
        // `activeHistory`. The service, the toast opening and the banner can therefore hold
        // different transports and still agree on which conversation is open.
        auto transport = std::make_shared<test::FakeChatTransport>();
        transport->messageStream = events.stream();
        transport->active = [this] { return active; };
        transport->setActive = [this](std::optional<QString> id) {
            active = id;
            // Closing is recorded as a word of its own, so the history tells "set to no
            // conversation" from "not called".
            activeHistory.append(id.value_or(QStringLiteral("<none>")));
        };
        return transport;
    }
    // The rows are `rows`; each conversation whose unread count is cleared
    // is written down.
    std::shared_ptr<test::FakeConversationStore> store() {
        auto store = std::make_shared<test::FakeConversationStore>();
        store->row = [this](QString id) { return rowFrom(&rows, id); };
        // Only a count of 0 is recorded; other counts are dropped. The body never suspends before
        // it appends, and the banner's tap test relies on that when it reads `cleared` without
        // waiting.
        store->unread = [this](QString id, qint64 count) -> QCoro::Task<void> {
            if (count == 0) cleared.append(id);
            co_return;
        };
        return store;
    }
    // The opening that a tapped toast leads to, without toaster or window, so that a test can run
    // it to its end with runTask().
    QCoro::Task<void> openFromToast(QString id) { return openConversationFromToast(store(), transport(), pages, id); }
    // By default the service comes back initialised and in `paused`, the state in which even the
    // open conversation is announced. Passing false leaves both steps to the test, which can then
    // watch initialisation fail.
    std::unique_ptr<DesktopNotificationService> makeService(bool initialise = true) {
        auto account = std::make_shared<test::FakeAccountChecks>();
        account->userId = [this] { return ownId; };
        auto opener = std::make_shared<test::FakeToastConversationOpener>([this](QString id) {
            // The show count is taken before the opening starts. Read afterwards, it could not
            // tell whether the window came back before or after the conversation was opened.
            windowShownBeforeOpening = window->shows;
            spawn(openFromToast(id));
        });
        auto service = std::make_unique<DesktopNotificationService>(store(), transport(), account, window, opener,
                                                                    meetings, toaster, false);
        if (initialise) {
            test::runTask(service->initialize());
            service->setLifecycleState(AppLifecycleState::paused);
        }
        return service;
    }
    // One pass over the events already pending. It serves assertions that something did not
    // happen, where there is no condition to wait for.
    void settle() { QCoreApplication::processEvents(); }

    // The callbacks above point into these members. The services are locals of the test bodies, so
    // they are destroyed before the members are.
    NotificationEvents events;
    platform::FakeDesktopToaster toaster;
    // What the toasts and the banner know of the meetings.
    std::shared_ptr<test::FakeMeetingStates> meetings = std::make_shared<test::FakeMeetingStates>();
    // The rows differ in the one detail a test turns on: g1 has a remark that is set but empty, g2
    // has no names at all, and m1, m2 and m3 carry the muted flag as a number, a boolean and text.
    // Ids such as "unknown", "gone" and "stranger" have no row, and tests depend on that, so do
    // not add them.
    QHash<QString, QVariantMap> rows{
        {"c1",
         {{"type", 0}, {"peer_user_id", "7"}, {"peer_user_name", "Peer"}, {"peer_user_avatar", "p.png"}, {"muted", 0}}},
        {"g1", {{"type", 1}, {"group_remark", ""}, {"group_name", "Team"}, {"group_avatar", "g.png"}, {"mute_all", 1}}},
        {"g2", {{"type", 1}}},
        {"m1", {{"type", 0}, {"muted", 1}}},
        {"m2", {{"type", 1}, {"muted", true}}},
        {"m3", {{"type", 0}, {"muted", "1"}}},
        {"o1", {{"type", 2}, {"peer_user_name", "News"}}},
    };
    std::optional<QString> active;
    // Holds only changes made through the transport's setActive. A test that assigns `active`
    // directly leaves no entry here.
    QStringList activeHistory;
    QStringList cleared;
    QString ownId = QStringLiteral("1");
    std::shared_ptr<test::FakeChatPageHost> pages = std::make_shared<test::FakeChatPageHost>();
    std::shared_ptr<test::FakeNotifiedWindow> window = std::make_shared<test::FakeNotifiedWindow>();
    // -1 means the opener never ran, which differs from 0, where it ran before the window was
    // shown.
    int windowShownBeforeOpening = -1;
};

// Type 0 is judged by its content: a JSON object with known keys gets the line of its card, while
// anything else, including broken JSON, is shown as text. The other types fall back to a bare tag
// when their content cannot be read, as type 16 does with "plain" and "[1]".
TEST(NotificationPreviewTest, EachTypeGetsItsLine) {
    // Exactly the longest text shown whole: 50 characters stay as they are, and 51 become the
    // first 50 followed by "...".
    const QString fifty(50, QLatin1Char('a'));
    const struct {
        int type;
        QString content;
        QString preview;
    } cases[] = {
        {0, "hello", "hello"},
        {0, fifty, fifty},
        {0, fifty + "b", fifty + "..."},
        {0, R"({"redPacketId":"r"})", "[红包]"},
        {0, R"({"url":"u","name":"a.pdf"})", "[文件] a.pdf"},
        {0, R"({"url":"u"})", "[图片]"},
        {0, R"({"notifType":1,"title":"T","detail":"D"})", "[通知] T: D"},
        {0, "{broken", "{broken"},
        {1, "", "[图片]"},
        {5, R"({"callType":1})", "[视频通话]"},
        {5, R"({})", "[语音通话]"},
        {5, "not json", "[通话]"},
        {11, "", "[红包]"},
        {12, R"({"title":"T"})", "[通知] T"},
        {12, R"({"detail":"D"})", "[通知]"},
        {12, "x", "[通知]"},
        {13, R"({"name":"Ann"})", "[个人名片] Ann"},
        {14, R"({"name":""})", "[群聊名片]"},
        {19, R"({"title":"接龙"})", "[群接龙] 接龙"},
        {16, "plain", "[会议]"},
        {16, R"({"title":"周会","status":"active","meetingId":"m-ended"})", "[会议已结束] 周会"},
        {16, R"({"title":"周会","meetingId":"m-live"})", "[会议中] 周会"},
        {16, R"({"status":"ended"})", "[会议已结束]"},
        {16, "[1]", "[会议]"},
    };
    test::FakeMeetingStates meetings;
    // The known state outranks the card: "m-ended" is listed here, so its card reads as ended
    // although its status says "active". "m-live" is not listed and reads as running, and a card
    // without an id is judged by its own status.
    meetings.ended = {QStringLiteral("m-ended")};
    for (const auto& c : cases) {
        EXPECT_EQ(notificationPreviewText(c.type, c.content, meetings), c.preview)
            << c.type << " " << c.content.toStdString();
    }
    // The type alone does not decide: type 0 is highlighted for a text that begins with "[转账]" but
    // not for "[图片]".
    EXPECT_TRUE(isHighlightedPreview(11, "[红包]"));
    EXPECT_TRUE(isHighlightedPreview(0, "[转账] 50"));
    EXPECT_FALSE(isHighlightedPreview(0, "[图片]"));
    EXPECT_FALSE(isHighlightedPreview(1, "[图片]"));
}

TEST_F(NotificationTest, AMessageOfAnotherConversationGivesOneToastWhileTheWindowIsNotInFront) {
    auto service = makeService();
    // makeService() leaves the service paused, so the window has to be brought to the front
    // explicitly.
    service->setLifecycleState(AppLifecycleState::resumed);
    events.message("c1", {{"senderId", "7"}, {"senderName", "Ann"}, {"content", "hi"}});
    settle();
    EXPECT_TRUE(toaster.shown.empty());

    service->setLifecycleState(AppLifecycleState::inactive);
    events.message("c1", {{"senderId", "7"}, {"senderName", "Ann"}, {"content", "hi"}});
    ASSERT_TRUE(test::waitUntil([&] { return toaster.shown.size() == 1; }));
    // The same message was sent twice, and id 0 shows that the one held back under `resumed` used
    // up no id.
    EXPECT_EQ(toaster.shown[0].id, 0);
    EXPECT_EQ(toaster.shown[0].title, "Ann");
    EXPECT_EQ(toaster.shown[0].body, "hi");
    EXPECT_EQ(toaster.shown[0].payload, "c1");
    ASSERT_TRUE(toaster.registration.has_value());
    EXPECT_EQ(toaster.registration->appName, "Quorvane");
    EXPECT_EQ(toaster.registration->appUserModelId, "com.tarvenquolis.orbic");
}

// The messages that must stay quiet are sent first and one that must be announced comes last. Its
// toast marks the point where the earlier ones have had their turn, so a single toast with the
// text of the last message proves that the others gave none.
TEST_F(NotificationTest, OwnOpenAndMutedConversationsStayQuiet) {
    auto service = makeService();
    // The open chat is on screen while the window is, even when another
    // program has the focus.
    service->setLifecycleState(AppLifecycleState::inactive);
    active = QStringLiteral("c1");
    events.message("c1", {{"senderId", "7"}, {"content", "open one"}});
    // Cleared straight after the event, before the event loop runs, so the test also needs the
    // open conversation to be read while the event is being delivered. From here on no
    // conversation is open, and each later message is held back by its own rule alone.
    active.reset();
    service->setLifecycleState(AppLifecycleState::paused);
    events.message("c1", {{"senderId", "1"}, {"content", "own echo"}});
    events.message("m1", {{"senderId", "7"}, {"content", "muted 1"}});
    events.message("m2", {{"senderId", "7"}, {"content", "muted true"}});
    events.message("", {{"senderId", "7"}, {"content", "no conversation"}});
    Q_EMIT events.arrived({{"type", "new_message"}, {"data", "not a map"}});
    Q_EMIT events.arrived({{"type", "message_ack"}, {"data", QVariantMap{{"conversationId", "c1"}}}});
    // With no user id known, an event without a sender is still not announced. The id is restored
    // right after it for the message that follows.
    ownId.clear();
    events.message("c1", {{"content", "no sender, no user"}});
    ownId = QStringLiteral("1");
    // The text "1" is not muted: this one is the only toast.
    events.message("m3", {{"senderId", "7"}, {"senderName", "Bo"}, {"content", "text muted"}});
    ASSERT_TRUE(test::waitUntil([&] { return !toaster.shown.empty(); }));
    settle();
    ASSERT_EQ(toaster.shown.size(), 1u);
    EXPECT_EQ(toaster.shown[0].body, "text muted");
}

TEST_F(NotificationTest, TheOpenChatIsAnnouncedWhileTheWindowIsHidden) {
    // Hidden to the tray or minimised, the open chat is out of sight: its
    // messages must not go unnoticed.
    auto service = makeService();
    // The same open conversation as in the test before, but there the state was `inactive` and
    // here it is `paused`, as makeService() leaves it.
    active = QStringLiteral("c1");
    events.message("c1", {{"senderId", "7"}, {"senderName", "Ann"}, {"content", "while hidden"}});
    ASSERT_TRUE(test::waitUntil([&] { return toaster.shown.size() == 1; }));
    EXPECT_EQ(toaster.shown[0].body, "while hidden");
}

// In a private chat the title is the sender's name if the event carries one, even an empty one,
// then the peer's name from the row, then a fixed text. In a group the title is the group's name
// and the trimmed sender goes before the body, so "  Ann  " with "hi" gives "Ann: hi", while a
// blank sender adds no prefix.
TEST_F(NotificationTest, TitlesAndBodiesFollowTheConversation) {
    const struct {
        const char* conversation;
        QVariantMap data;
        std::string title, body;
    } cases[] = {
        {"g1", {{"senderName", "  Ann  "}, {"content", "hi"}}, "Team", "Ann: hi"},
        {"g2", {{"senderName", " "}, {"contentType", 11}}, "群聊", "[红包]"},
        {"c1", {{"senderName", ""}, {"content", "x"}}, "", "x"},  // the peer's name is not consulted
        {"c1", {{"content", "x"}}, "Peer", "x"},
        {"unknown", {{"content", "x"}}, "未知用户", "x"},
        {"o1", {{"content", "x"}}, "News", "x"},
    };
    auto service = makeService();
    for (const auto& c : cases) {
        QVariantMap data = c.data;
        data.insert("senderId", "7");
        // Emptied for each case, so that a size of 1 means the toast of this case and shown[0] is
        // not left over from the one before.
        toaster.shown.clear();
        events.message(c.conversation, data);
        ASSERT_TRUE(test::waitUntil([&] { return toaster.shown.size() == 1; })) << c.conversation;
        EXPECT_EQ(toaster.shown[0].title, c.title) << c.conversation;
        EXPECT_EQ(toaster.shown[0].body, c.body) << c.conversation;
    }
    // Six cases gave six toasts; clearing the fake's list does not touch the service's own count.
    EXPECT_EQ(service->notificationCounter(), 6);
}

TEST_F(NotificationTest, AFailingToastFacilityLeavesTheServiceInertUntilTheFacilityAppears) {
    QStringList printed;
    // The print function is global and the one set here writes to a local list, so the previous
    // one is put back as soon as initialisation has run.
    const DebugPrintFn previous = setDebugConsolePrint([&](const QString& line) { printed.append(line); });
    toaster.failInitialize = true;
    auto service = makeService(false);
    test::runTask(service->initialize());
    setDebugConsolePrint(previous);
    EXPECT_FALSE(service->initialised());
    ASSERT_EQ(printed.size(), 1);
    // Only the beginning is compared, since the text of the failure follows it.
    EXPECT_TRUE(printed[0].startsWith(QStringLiteral("[DesktopNotification] 初始化失败，跳过桌面通知功能: ")));
    service->setLifecycleState(AppLifecycleState::paused);
    events.message("c1", {{"senderId", "7"}, {"content", "hi"}});
    settle();
    EXPECT_TRUE(toaster.shown.empty());

    // The desktop's service comes later: the service initialises then, and
    // the next message is announced, once.
    ASSERT_TRUE(toaster.watch);
    toaster.facilityAppears();
    ASSERT_TRUE(test::waitUntil([&] { return service->initialised(); }));
    ASSERT_TRUE(toaster.registration.has_value());
    service->setLifecycleState(AppLifecycleState::paused);
    events.message("c1", {{"senderId", "7"}, {"content", "after"}});
    ASSERT_TRUE(test::waitUntil([&] { return !toaster.shown.empty(); }));
    settle();
    ASSERT_EQ(toaster.shown.size(), 1u);
    // The message that arrived while the service was inert is not made up for; only the later one
    // is announced.
    EXPECT_EQ(toaster.shown[0].body, "after");
    // The watch is given up once the service is initialised, so a further appearance has nothing
    // to set off.
    EXPECT_FALSE(toaster.watch);
}

TEST_F(NotificationTest, ATapOpensTheConversationInThePane) {
    auto service = makeService();
    events.message("g1", {{"senderId", "7"}, {"senderName", "Ann"}, {"content", "hi"}});
    ASSERT_TRUE(test::waitUntil([&] { return toaster.shown.size() == 1; }));
    toaster.tap(std::string());  // an empty payload does nothing
    toaster.tap(std::nullopt);
    settle();
    EXPECT_TRUE(pages->detailPane.empty());
    EXPECT_EQ(window->shows, 0);

    // The payload is the conversation id, here "g1", and it is all that the toast hands back.
    toaster.tap(toaster.shown[0].payload);
    ASSERT_TRUE(test::waitUntil([&] { return !pages->detailPane.empty(); }));
    EXPECT_EQ(windowShownBeforeOpening, 1);  // the window comes back first
    EXPECT_EQ(active, std::optional<QString>(QStringLiteral("g1")));
    const QVariantMap page = pages->detailPane.top().toMap();
    EXPECT_EQ(page.value("key").toString(), QStringLiteral("chat_g1"));
    EXPECT_TRUE(page.value("fromNotification").toBool());
    const QVariantMap args = page.value("args").toMap();
    EXPECT_EQ(args.value("id").toString(), QStringLiteral("g1"));
    EXPECT_EQ(args.value("name").toString(), QString());  // an empty remark that is set stays
    EXPECT_EQ(args.value("avatar").toString(), QStringLiteral("g.png"));
    EXPECT_EQ(args.value("type").toInt(), 1);
    EXPECT_EQ(args.value("groupName").toString(), QStringLiteral("Team"));
    EXPECT_TRUE(args.value("muteAll").toBool());
    EXPECT_FALSE(args.value("blockLinks").toBool());

    // The conversation already open: nothing happens.
    test::runTask(openFromToast(QStringLiteral("g1")));
    // A second page would make the depth 2, and a repeated setActive would add a second "g1" to
    // the history.
    EXPECT_EQ(pages->detailPane.depth(), 1);
    EXPECT_EQ(activeHistory, QStringList{QStringLiteral("g1")});
}

// From a depth of 3, two pops leave the first page, and the conversation is then pushed as the one
// new page. Unlike a page in the pane, it has an empty key.
TEST_F(NotificationTest, WithoutAPaneTheToastPopsToTheFirstPageAndAMissingRowOpensNothing) {
    pages->usePane = false;
    pages->navigator.depth = 3;
    test::runTask(openFromToast(QStringLiteral("c1")));
    EXPECT_EQ(pages->navigator.pops, 2);
    ASSERT_EQ(pages->navigator.pushed.size(), 1);
    const QVariantMap page = pages->navigator.pushed[0].toMap();
    EXPECT_EQ(page.value("key").toString(), QString());
    EXPECT_EQ(page.value("args").toMap().value("name").toString(), QStringLiteral("Peer"));
    EXPECT_EQ(page.value("args").toMap().value("peerUserId").toString(), QStringLiteral("7"));

    active.reset();
    test::runTask(openFromToast(QStringLiteral("gone")));
    EXPECT_EQ(active, std::nullopt);
    EXPECT_EQ(activeHistory.last(), QStringLiteral("<none>"));
    EXPECT_EQ(pages->navigator.pushed.size(), 1);
}

// The shell's host opens what the window's engine makes, with the key and
// the notification flag it was asked for; a page that could not be made
// opens nothing instead of an empty page.
TEST(ShellChatPageHostTest, HandsOnTheFactorysPageAndNoneWhenItMadeNone) {
    // A factory without an `answer` makes no page, which is the first case checked.
    const auto factory = std::make_shared<test::FakeChatPageFactory>();
    ShellChatPageHost host(factory);
    const QVariantMap args{{"id", "c1"}};
    EXPECT_FALSE(host.chatPage(args, QStringLiteral("chat_c1"), true).has_value());

    factory->answer = [](const QVariantMap&, const QString& key, bool) { return QVariant(key); };
    const std::optional<QVariant> page = host.chatPage(args, QStringLiteral("chat_c1"), true);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->toString(), QStringLiteral("chat_c1"));
    // The call that gave no page counts too, so the successful one is at index 1.
    ASSERT_EQ(factory->calls.size(), 2);
    EXPECT_EQ(factory->calls[1].args, args);
    EXPECT_TRUE(factory->calls[1].fromNotification);
}

class BannerTest : public NotificationTest {
protected:
    std::unique_ptr<InAppMessageBanner> makeBanner() {
        auto account = std::make_shared<test::FakeAccountChecks>();
        account->userId = [this] { return ownId; };
        // The banner gets its own transport and store over the fixture's shared state. It is
        // attached before it is returned, so events sent afterwards reach it.
        auto banner = std::make_unique<InAppMessageBanner>(transport(), account, store(), pages, meetings);
        banner->attach();
        return banner;
    }
    ManualClock clock;
    // Takes the address of `clock`, so it must stay declared after it: members are built in order
    // and destroyed in reverse. Both exist before a test body makes its banner, which puts the
    // banner's timer on the manual clock.
    ScopedClock scoped{&clock};
};

// The first banner is up for 2000 ms when the second replaces it. At 2999 ms more, 4999 ms after
// the first, the second is still shown, and it goes at 3000 ms of its own. Had the first one's
// time kept running, the banner would have vanished 1000 ms after the replacement.
TEST_F(BannerTest, ShowsOneBannerForThreeSecondsAndANewerOneRestartsThem) {
    auto banner = makeBanner();
    events.message("m1", {{"senderId", "7"}, {"content", "muted"}});
    events.message("c1", {{"senderId", "1"}, {"content", "own"}});
    active = QStringLiteral("g1");
    events.message("g1", {{"senderId", "7"}, {"content", "open"}});
    active.reset();
    settle();
    EXPECT_FALSE(banner->shown());

    events.message(
        "g1", {{"senderId", "7"}, {"senderName", " Ann "}, {"contentType", 12}, {"content", R"({"title":"到账"})"}});
    ASSERT_TRUE(test::waitUntil([&] { return banner->shown(); }));
    EXPECT_EQ(banner->title(), QStringLiteral("Team"));
    EXPECT_EQ(banner->text(), QStringLiteral("Ann: [通知] 到账"));
    EXPECT_TRUE(banner->highlight());
    EXPECT_TRUE(banner->group());
    clock.advance(2000);
    events.message("c1",
                   {{"senderId", "7"}, {"senderName", "Ann"}, {"senderAvatar", "a.png"}, {"content", "[转账] 50"}});
    // A banner is already up, so shown() would be true at once; only the new title tells that the
    // second message has arrived.
    ASSERT_TRUE(test::waitUntil([&] { return banner->title() == QLatin1String("Ann"); }));
    EXPECT_EQ(banner->avatar(), QStringLiteral("a.png"));
    EXPECT_EQ(banner->tag(), QStringLiteral("[转账]"));
    // The text "[转账] 50" is split right after the bracket, so the space belongs to the rest and
    // the two parts joined give the whole text again.
    EXPECT_EQ(banner->rest(), QStringLiteral(" 50"));
    clock.advance(2999);
    EXPECT_TRUE(banner->shown());
    clock.advance(1);
    EXPECT_FALSE(banner->shown());

    // Before the user info is loaded own messages show too.
    ownId.clear();
    events.message("c1", {{"senderId", "1"}, {"content", "mine"}});
    ASSERT_TRUE(test::waitUntil([&] { return banner->shown(); }));
}

// A meeting invitation whose card still says "active" but whose meeting is
// known to have ended: the toast and the banner say it ended, as the chat
// list's preview of the same message does.
TEST_F(BannerTest, AToastAndTheBannerSayOfAnEndedMeetingWhatTheChatListSays) {
    meetings->ended = {QStringLiteral("m-ended")};
    const QString card = R"({"title":"周会","status":"active","meetingId":"m-ended"})";
    const QString listSays = messagePreviewText(card, MessageContentType::meetingCard, *meetings);
    // Pins the chat list's own text to a literal, so that the comparisons below cannot pass merely
    // because all three are wrong in the same way.
    ASSERT_EQ(listSays, QStringLiteral("[会议已结束] 周会"));

    auto service = makeService();
    auto banner = makeBanner();
    events.message("c1", {{"senderId", "7"},
                          {"senderName", "Ann"},
                          {"contentType", MessageContentType::meetingCard},
                          {"content", card}});
    // One event reaches both listeners, and each finishes in its own time, so both outcomes are
    // awaited. c1 is a private chat, so no sender's name goes before the text and it can equal the
    // list's line.
    ASSERT_TRUE(test::waitUntil([&] { return toaster.shown.size() == 1 && banner->shown(); }));
    EXPECT_EQ(QString::fromStdString(toaster.shown[0].body), listSays);
    EXPECT_EQ(banner->text(), listSays);
}

TEST_F(BannerTest, ATapOpensTheConversationOverWhatIsOpenAndASwipeMustBeFast) {
    auto banner = makeBanner();
    pages->usePane = false;
    pages->navigator.depth = 2;
    // This conversation has no row, so the page's name, peer id and avatar can only come from the
    // message itself. A toast for a conversation without a row opens nothing instead.
    events.message("stranger",
                   {{"senderId", "9"}, {"senderName", "Zed"}, {"senderAvatar", "z.png"}, {"content", "yo"}});
    ASSERT_TRUE(test::waitUntil([&] { return banner->shown(); }));
    QSignalSpy out(banner.get(), &InAppMessageBanner::animateOutRequested);
    // The limit lies between the two values: -150 asks for nothing, -250 asks once for the banner
    // to be animated out.
    banner->dragEnded(-150);
    EXPECT_EQ(out.count(), 0);
    banner->dragEnded(-250);
    EXPECT_EQ(out.count(), 1);

    banner->tap();
    // Nothing is awaited after the tap, so hiding the banner, clearing the unread count and
    // pushing the page must all be done by the time tap() returns.
    EXPECT_FALSE(banner->shown());
    EXPECT_EQ(cleared, QStringList{QStringLiteral("stranger")});
    EXPECT_EQ(active, std::optional<QString>(QStringLiteral("stranger")));
    // The page goes on top of the two already there, whereas opening from a toast first returns to
    // the first page.
    EXPECT_EQ(pages->navigator.pops, 0);
    ASSERT_EQ(pages->navigator.pushed.size(), 1);
    const QVariantMap args = pages->navigator.pushed[0].toMap().value("args").toMap();
    EXPECT_EQ(args.value("name").toString(), QStringLiteral("Zed"));
    EXPECT_EQ(args.value("peerUserId").toString(), QStringLiteral("9"));
    EXPECT_EQ(args.value("peerUserAvatar").toString(), QStringLiteral("z.png"));
    clock.advance(3000);  // the timer of a tapped banner finds nothing to do
    EXPECT_FALSE(banner->shown());
}

}  // namespace
}  // namespace qv::ui

#include "notification_test.moc"
