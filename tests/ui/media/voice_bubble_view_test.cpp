/*
 * Drives voice message bubbles, as QML items in a shown window and as bare state objects, against
 * a real player and transcript store with faked edges. A message's content yields a URL, the
 * player fetches it through a recording download function and plays it on a fake adapter, and
 * bubbles with the same URL reflect that one playback. Transcripts go from the test server into a
 * store keyed by message id, which bubbles and menu states both read. Prefetching runs on a manual
 * clock and moves only when a test advances it, while network and playback results are awaited
 * with waitUntil.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "account_store.h"
#include "core/base/clock.h"
#include "core/net/net_fixture.h"
#include "media/asr_service.h"
#include "media/voice_player.h"
#include "media_store.h"
#include "fake_voice_adapter.h"
#include "media_test_support.h"
#include "server_control.h"
#include "ui/kit/page_services.h"
#include "ui/media/media_backends.h"
#include "ui/media/voice_message_bubble_state.h"
#include "ui/kit/app_toast.h"

namespace qv {
namespace {

using test::FakeVoiceAdapter;

// The three messages are context properties, so they must be set on the engine before this source
// is loaded. Only the first bubble is an own message; window and bubbles are both 400 wide, which
// puts its right edge at x = 400.
const char* kBubbles = R"(
import QtQuick
import Quorvane.Media
Window {
    visible: true; width: 400; height: 300; color: "white"
    Column {
        spacing: 10
        VoiceMessageBubble { objectName: "first"; width: 400; isMe: true; message: firstMessage }
        VoiceMessageBubble { objectName: "second"; width: 400; message: secondMessage }
        VoiceMessageBubble { objectName: "other"; width: 400; message: otherMessage }
    }
}
)";

// Gives the QML engine and the states built by hand the same backends, so a voice played or a text
// stored through one is seen by the other.
class VoiceBubbleViewTest : public test::NetTest {
protected:
    // The test's player, transcript store and speech-to-text service.
    struct Backends : ui::MediaBackends {
        explicit Backends(VoiceBubbleViewTest* test) : test(test) {}
        VoicePlayer* voicePlayer() override { return test->player.get(); }
        TranscriptStore* transcripts() override { return &test->store; }
        // A new service on each call, but with the same HTTP client and store, so its results land
        // where the bubbles look for them.
        std::optional<AsrService> asr() override { return AsrService(&test->api->http(), &test->store); }
        VoiceBubbleViewTest* test;
    };

    // The base fixture is set up first because the account and session are created on its server.
    // The manual clock goes in before the player or any bubble exists, so that no timer starts on
    // the real one.
    void SetUp() override {
        NetTest::SetUp();
        // The toast's and the player's timers stay still unless a test moves them.
        scoped = std::make_unique<ScopedClock>(&clock);
        server::UserRecord user;
        server().server().accounts().createUser("vb", "pw-123456", "vb", {}, 0, {}, &user);
        // The session is created on the server directly and its token handed to the client, so
        // speech-to-text requests come from a known user without going through a login.
        const QString token = server().server().accounts().createSession(user.id, {"dev", "dev", "windows", "1.0+1"});
        api = makeClient(std::make_shared<test::FakeStoredToken>(token));
        api->setToken(token);

        VoicePlayerOptions options;
        // The player takes ownership of the adapter; the test keeps a plain pointer to the latest
        // one, to emit its signals and read its calls.
        options.playerFactory = [this] {
            auto a = std::make_unique<FakeVoiceAdapter>();
            adapter = a.get();
            return a;
        };
        options.cacheDirectory = [this] { return dir.filePath("voice_cache"); };
        // Records the URL first, so failed fetches are counted too. A URL containing "gone"
        // finishes normally but leaves no file, so the player gets no exception and has only the
        // missing file to go by.
        options.download = [this](QString url, QString path) -> QCoro::Task<void> {
            downloads << url;
            if (!url.contains("gone")) test::writeFile(path, "voice-bytes");
            co_return;
        };
        player = std::make_unique<VoicePlayer>(options);
        services.media = std::make_shared<Backends>(this);
    }
    // Takes down users before what they use: the engine's bubbles reach the player through raw
    // pointers, the player and the client go while the manual clock is still installed, and the
    // base fixture with its server goes last.
    void TearDown() override {
        engine.reset();
        player.reset();
        api.reset();
        scoped.reset();
        NetTest::TearDown();
    }
    // Returns null if the QML yields no window, which callers must check. Backends and context
    // properties come before loadData because the bubbles' bindings are evaluated while loading. A
    // second call replaces the engine and so destroys the earlier window.
    QQuickWindow* show(const QVariantMap& first, const QVariantMap& second, const QVariantMap& other) {
        engine = std::make_unique<QQmlApplicationEngine>();
        ui::PageServices::installOn(engine.get()).media = services.media;
        engine->rootContext()->setContextProperty("firstMessage", first);
        engine->rootContext()->setContextProperty("secondMessage", second);
        engine->rootContext()->setContextProperty("otherMessage", other);
        engine->loadData(kBubbles);
        auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().value(0));
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }
    // The same part names occur in each of the three bubbles, so the search starts at the named
    // bubble. A missing bubble or part gives null.
    QQuickItem* part(QQuickWindow* w, const char* bubble, const char* name) {
        auto* b = w->findChild<QQuickItem*>(bubble);
        return b ? b->findChild<QQuickItem*>(name) : nullptr;
    }
    // The bubble must exist, since the item found is used directly.
    ui::VoiceMessageBubbleState* stateOf(QQuickWindow* w, const char* bubble) {
        return qvariant_cast<ui::VoiceMessageBubbleState*>(w->findChild<QQuickItem*>(bubble)->property("voiceState"));
    }
    // Sends a mouse event to the item's centre, so the item must be visible and inside the window.
    // Calling the state instead would leave the QML wiring untested.
    void click(QQuickWindow* w, QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(w, Qt::LeftButton, {}, centre.toPoint());
    }

    ManualClock clock;
    // Takes the address of clock, so it is declared after it and destroyed before it.
    std::unique_ptr<ScopedClock> scoped;
    QTemporaryDir dir;
    std::unique_ptr<ApiClient> api;
    TranscriptStore store;
    std::unique_ptr<VoicePlayer> player;
    // Owned by the player: null until the factory has run, and not to be used once the player is
    // reset.
    FakeVoiceAdapter* adapter = nullptr;
    // URLs in the order they were requested, duplicates included, so a repeated fetch shows up in
    // the comparisons.
    QStringList downloads;
    ui::PageServices services;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

const QString kVoiceUrl = "https://h/v/a.m4a";

// Content type 2 is what makes the message a voice; the id is also the key of its transcript in
// the store.
QVariantMap voiceMessage(const QString& id, const QString& content) {
    return {{"id", id}, {"contentType", 2}, {"text", content}};
}

// The first two bubbles are different messages with one URL, the third has a URL of its own. As
// the ids differ, whatever the first two share can only come from the URL.
TEST_F(VoiceBubbleViewTest, BubblesOfOneVoiceShareItsPlaybackAndOnlyTheCurrentOneSeeks) {
    const QString content = R"({"url":"https://h/v/a.m4a","duration":7.9})";
    QQuickWindow* w = show(voiceMessage("m1", content), voiceMessage("m2", content),
                           voiceMessage("m3", R"({"url":"https://h/v/b.m4a","duration":61})"));
    ASSERT_NE(w, nullptr);
    // Both voices are fetched into the cache before any tap, once each,
    // once their bubbles have stayed on screen.
    EXPECT_TRUE(downloads.isEmpty());
    clock.advance(ui::VoiceMessageBubbleState::kPrefetchDelayMs);
    ASSERT_TRUE(test::waitUntil([&] { return downloads.size() == 2; }));
    // Two entries for three bubbles show that the shared URL was fetched once. The set leaves open
    // which of the two came first.
    EXPECT_EQ(QSet<QString>(downloads.begin(), downloads.end()), (QSet<QString>{kVoiceUrl, "https://h/v/b.m4a"}));

    QQuickItem* bubble = part(w, "first", "voiceBubble");
    ASSERT_NE(bubble, nullptr);
    // Whole seconds count: 7.9 becomes 7, and 150 + 130 * (1 - exp(-7 / 20)) is 188.39. Using 7.9
    // itself would give about 192.4 and fail.
    EXPECT_NEAR(bubble->width(), 188.4, 0.05);
    EXPECT_NEAR(part(w, "other", "voiceBubble")->width(), 150 + 130 * (1 - std::exp(-61.0 / 20)), 0.05);
    EXPECT_EQ(part(w, "first", "voiceDuration")->property("text").toString(), "0:07");
    EXPECT_EQ(part(w, "other", "voiceDuration")->property("text").toString(), "1:01");
    // An own bubble is blue and sits at the end of its row.
    const QPointF inside = bubble->mapToScene(QPointF(bubble->width() - 3, 3));
    EXPECT_EQ(w->grabWindow().pixelColor(inside.toPoint()), QColor("#0089FF"));
    EXPECT_NEAR(bubble->mapToScene(QPointF(bubble->width(), 0)).x(), 400, 0.5);

    click(w, part(w, "first", "voicePlayButton"));
    ASSERT_TRUE(test::waitUntil([&] { return stateOf(w, "first")->playing(); }));
    EXPECT_TRUE(adapter->calls.contains("play"));
    // Only the first bubble was tapped; the second changes its icon because its URL is the one
    // playing.
    EXPECT_EQ(part(w, "second", "voicePlayButton")->property("icon").toString(), "pause");
    EXPECT_EQ(part(w, "other", "voicePlayButton")->property("icon").toString(), "play");

    Q_EMIT adapter->positionChanged(2'500);
    // 2500 ms counts as a quarter, so the length in use is 10000 ms and not the 7.9 s from the
    // content. Seeking to 0.5 below gives 5000 for the same reason.
    EXPECT_NEAR(stateOf(w, "second")->progress(), 0.25, 1e-9);
    EXPECT_EQ(stateOf(w, "other")->progress(), 0.0);

    // Cleared so that the checks below see only the calls caused by the two seeks.
    adapter->calls.clear();
    stateOf(w, "other")->seekTo(0.5);
    EXPECT_FALSE(adapter->calls.join(",").contains("seek")) << adapter->calls.join(",").toStdString();
    stateOf(w, "second")->seekTo(0.5);
    EXPECT_TRUE(adapter->calls.contains("seek:5000")) << adapter->calls.join(",").toStdString();

    // A second tap on the other bubble of the same voice pauses it.
    click(w, part(w, "second", "voicePlayButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !stateOf(w, "first")->playing(); }));
}

// A scroll past a thousand voice bubbles (each made and dropped again
// before it settled) fetches nothing; a bubble that stays fetches its voice.
TEST_F(VoiceBubbleViewTest, BubblesAScrollOnlyPassesStartNoDownload) {
    // Each state lives for a quarter of the delay and is destroyed at the end of its turn. The
    // clock moves 250 full delays in all, so a timer that outlived its bubble would fire and show
    // in downloads.
    for (int i = 0; i < 1000; ++i) {
        ui::VoiceMessageBubbleState passing(&services);
        passing.setMessage(voiceMessage(QString::number(i), QString(R"({"url":"https://h/v/%1.m4a"})").arg(i)));
        clock.advance(ui::VoiceMessageBubbleState::kPrefetchDelayMs / 4);
    }
    ui::VoiceMessageBubbleState hidden(&services);
    hidden.setMessage(voiceMessage("h", R"({"url":"https://h/v/hidden.m4a"})"));
    // Hidden before the delay has run out, which must stop the fetch although the state itself
    // stays alive.
    hidden.setShown(false);
    ui::VoiceMessageBubbleState staying(&services);
    staying.setMessage(voiceMessage("s", R"({"url":"https://h/v/stays.m4a"})"));
    clock.advance(ui::VoiceMessageBubbleState::kPrefetchDelayMs);
    ASSERT_TRUE(test::waitUntil([&] { return !downloads.isEmpty(); }));
    EXPECT_EQ(downloads, QStringList{"https://h/v/stays.m4a"});
}

// A voice that cannot be fetched: the tapped bubble says so and shows
// "play" again; another bubble of the same voice stays quiet.
TEST_F(VoiceBubbleViewTest, AVoiceThatCannotPlayIsReportedByTheTappedBubble) {
    ui::AppToast::instance().setOverlayAvailable(true);
    QStringList toasts;
    // Collects each message shown, so the comparison below also fails if the second bubble adds a
    // toast of its own.
    const auto connection = QObject::connect(&ui::AppToast::instance(), &ui::AppToast::changed, [&] {
        if (ui::AppToast::instance().showing()) toasts << ui::AppToast::instance().message();
    });
    const QVariantMap gone = voiceMessage("g", R"({"url":"https://h/v/gone.m4a","duration":3})");
    ui::VoiceMessageBubbleState tapped(&services);
    tapped.setMessage(gone);
    ui::VoiceMessageBubbleState other(&services);
    other.setMessage(gone);
    // The clock is not advanced here: a tap fetches at once instead of waiting for the prefetch
    // delay.
    tapped.toggle();
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.isEmpty(); }));
    EXPECT_EQ(toasts, QStringList{ui::VoiceMessageBubbleState::kPlaybackFailed});
    EXPECT_FALSE(tapped.playing());
    EXPECT_FALSE(tapped.loading());
    // The toast object outlives the test and the lambda captures a local list, so the connection
    // must end before the list does.
    QObject::disconnect(connection);
    ui::AppToast::instance().setOverlayAvailable(false);
}

// The first content is valid JSON and even contains a URL, but as an array it has no url key and
// so names no voice; the third is empty.
TEST_F(VoiceBubbleViewTest, ContentThatNamesNoVoiceDoesNothingOnTap) {
    QQuickWindow* w = show(voiceMessage("m1", R"(["https://h/v/a.m4a"])"), voiceMessage("m2", "https://h/v/bare.m4a"),
                           voiceMessage("m3", ""));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(stateOf(w, "first")->hasUrl());
    EXPECT_FALSE(stateOf(w, "other")->hasUrl());
    EXPECT_EQ(part(w, "first", "voiceDuration")->property("text").toString(), "0:00");
    // Without a duration the label reads 0:00, but the width is that of one second: 150 + 130 * (1
    // - exp(-1 / 20)) is 156.34.
    EXPECT_NEAR(part(w, "first", "voiceBubble")->width(), 156.3, 0.05);
    click(w, part(w, "first", "voicePlayButton"));
    click(w, part(w, "other", "voicePlayButton"));
    // The bare URL is the voice of the second bubble: it alone is fetched and played.
    click(w, part(w, "second", "voicePlayButton"));
    ASSERT_TRUE(test::waitUntil([&] { return stateOf(w, "second")->playing(); }));
    // The clock has not moved, so no prefetch has run and the single entry comes from the tap. The
    // other two bubbles were tapped first, so a fetch of theirs would be in the list as well.
    EXPECT_EQ(downloads, QStringList{"https://h/v/bare.m4a"});
    EXPECT_EQ(player->state().url, "https://h/v/bare.m4a");
}

TEST_F(VoiceBubbleViewTest, TranscriptsShowUnderTheBubbleWhicheverControlAskedForThem) {
    server().server().media().setTranscript(kVoiceUrl, "明天见");
    const QString content = R"({"url":"https://h/v/a.m4a","duration":3})";
    QQuickWindow* w = show(voiceMessage("m1", content), voiceMessage("m2", R"({"url":"https://h/v/b.m4a"})"),
                           voiceMessage("m3", R"({"url":"https://h/v/c.m4a"})"));
    ASSERT_NE(w, nullptr);
    QQuickItem* button = part(w, "first", "voiceTranscribeButton");
    ASSERT_TRUE(button->isVisible());
    click(w, button);
    // Already set when the click returns, before any answer can be handled.
    EXPECT_TRUE(stateOf(w, "first")->transcribing());
    ASSERT_TRUE(test::waitUntil([&] { return stateOf(w, "first")->hasTranscript(); }));
    EXPECT_FALSE(stateOf(w, "first")->transcribing());
    EXPECT_EQ(part(w, "first", "voiceTranscript")->property("text").toString(), "明天见");
    EXPECT_TRUE(part(w, "first", "voiceTranscript")->isVisible());
    EXPECT_FALSE(button->isVisible());
    // Asking again sends nothing: the stored text stands.
    stateOf(w, "first")->transcribe();
    EXPECT_EQ(server().control().receivedFor("/appserver/api/asr/transcribe").size(), 1U);

    // A text stored under the message's key by another control shows as well.
    store.set("m3", "来自菜单");
    EXPECT_EQ(part(w, "other", "voiceTranscript")->property("text").toString(), "来自菜单");
    EXPECT_FALSE(part(w, "other", "voiceTranscribeButton")->isVisible());

    // A failed recognition stops the spinner, says so, and offers the button again.
    server().server().control().addScript(
        {"POST", "/appserver/api/asr/transcribe", 500, {{"Content-Type", "application/json"}}, "{}", 1});
    auto& toast = ui::AppToast::instance();
    toast.setOverlayAvailable(true);
    // The scripted 500 was added after the first bubble's request had been answered, so it meets
    // this one. The wait would also end on success; the checks after it tell the two apart.
    click(w, part(w, "second", "voiceTranscribeButton"));
    ASSERT_TRUE(test::waitUntil([&] { return !stateOf(w, "second")->transcribing(); }));
    EXPECT_EQ(toast.message(), ui::VoiceMessageBubbleState::kTranscribeFailed);
    EXPECT_FALSE(stateOf(w, "second")->hasTranscript());
    EXPECT_TRUE(part(w, "second", "voiceTranscribeButton")->isVisible());
    // The toast is shared with later tests, so its message and overlay flag are cleared again.
    toast.dismiss();
    toast.setOverlayAvailable(false);
}

// To be offered, a message must be a voice, not recalled, name a URL and have no stored text. The
// picture row carries valid voice content, so its type alone rules it out. The recalled flag
// counts in both spellings, as true or as 1.
TEST_F(VoiceBubbleViewTest, TheMenuItemIsOfferedForUntranscribedVoicesOnly) {
    store.set("done", "已有文字");
    const QString content = R"({"url":"https://h/v/a.m4a","duration":3})";
    struct Case {
        const char* what;
        QVariantMap message;
        bool offered;
    };
    const QList<Case> cases{
        {"a voice message", voiceMessage("m1", content), true},
        {"a bare URL as content", voiceMessage("m2", kVoiceUrl), true},
        {"a row with snake_case keys", {{"id", "m3"}, {"content_type", 2}, {"content", content}}, true},
        {"recalled", QVariantMap{{"id", "m4"}, {"contentType", 2}, {"text", content}, {"isRecalled", true}}, false},
        {"recalled row", QVariantMap{{"id", "m5"}, {"content_type", 2}, {"text", content}, {"is_recalled", 1}}, false},
        {"a picture", QVariantMap{{"id", "m6"}, {"contentType", 1}, {"text", content}}, false},
        {"content naming no voice", voiceMessage("m7", "[1,2]"), false},
        {"already transcribed", voiceMessage("done", content), false},
    };
    for (const Case& c : cases) {
        ui::MessageTranscribeState menu(&services);
        menu.setMessage(c.message);
        EXPECT_EQ(menu.offered(), c.offered) << c.what;
        // The label is the same whether or not the item is offered; only a running request changes
        // it.
        EXPECT_EQ(menu.label(), "转文字") << c.what;
    }
}

// The menu state is built by hand with the first bubble's message id. The two never touch each
// other: the text reaches the bubble through the shared store.
TEST_F(VoiceBubbleViewTest, TheMenuItemTranscribesForTheBubbleAndClosesTheMenu) {
    server().server().media().setTranscript(kVoiceUrl, "明天见");
    const QString content = R"({"url":"https://h/v/a.m4a","duration":3})";
    QQuickWindow* w = show(voiceMessage("m1", content), voiceMessage("m2", R"({"url":"https://h/v/b.m4a"})"),
                           voiceMessage("m3", R"({"url":"https://h/v/c.m4a"})"));
    ASSERT_NE(w, nullptr);
    ui::MessageTranscribeState menu(&services);
    menu.setMessage(voiceMessage("m1", content));
    QStringList closes;
    QObject::connect(&menu, &ui::MessageTranscribeState::closeRequested, [&](const QString& a) { closes << a; });
    menu.transcribe();
    EXPECT_TRUE(menu.busy());
    EXPECT_EQ(menu.label(), "识别中...");
    menu.transcribe();  // busy: no second request
    ASSERT_TRUE(test::waitUntil([&] { return !closes.isEmpty(); }));
    // Success closes the menu exactly once and with an empty action, which is how the receiver
    // tells it from a failure.
    EXPECT_EQ(closes, QStringList{QString()});
    EXPECT_FALSE(menu.busy());
    EXPECT_EQ(server().control().receivedFor("/appserver/api/asr/transcribe").size(), 1U);
    // The bubble of that message shows the text, and the menu offers it no more.
    EXPECT_EQ(part(w, "first", "voiceTranscript")->property("text").toString(), "明天见");
    EXPECT_FALSE(part(w, "first", "voiceTranscribeButton")->isVisible());
    EXPECT_FALSE(menu.offered());

    // A failure closes the menu with the action the message item toasts for;
    // nothing is stored, so the item is offered again.
    server().server().control().addScript(
        {"POST", "/appserver/api/asr/transcribe", 500, {{"Content-Type", "application/json"}}, "{}", 1});
    ui::MessageTranscribeState failing(&services);
    failing.setMessage(voiceMessage("m2", R"({"url":"https://h/v/b.m4a"})"));
    QStringList failCloses;
    QObject::connect(&failing, &ui::MessageTranscribeState::closeRequested, [&](const QString& a) { failCloses << a; });
    failing.transcribe();
    ASSERT_TRUE(test::waitUntil([&] { return !failCloses.isEmpty(); }));
    EXPECT_EQ(failCloses, QStringList{ui::MessageTranscribeState::kFailedAction});
    EXPECT_TRUE(failing.offered());
    EXPECT_FALSE(stateOf(w, "second")->hasTranscript());

    // A menu closed while its request runs takes no answer; the transcript
    // is stored all the same, for the bubble.
    ui::MessageTranscribeState closed(&services);
    closed.setMessage(voiceMessage("m3", R"({"url":"https://h/v/c.m4a"})"));
    server().server().media().setTranscript("https://h/v/c.m4a", "稍后");
    bool closedAnswered = false;
    QObject::connect(&closed, &ui::MessageTranscribeState::closeRequested, [&] { closedAnswered = true; });
    closed.transcribe();
    // Called while the request is still out: busy drops at once, but the request itself goes on.
    closed.menuClosed();
    EXPECT_FALSE(closed.busy());
    // The bubble's transcript is the sign that the answer has arrived; checking closedAnswered any
    // earlier would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return stateOf(w, "other")->hasTranscript(); }));
    EXPECT_FALSE(closedAnswered);
}

}  // namespace
}  // namespace qv
