/*
 * Checks the chat input bar at two levels: ChatInputBarState called directly, and the QML bar in a
 * window that gets key and mouse events. Both lead to a ChatOutbox on a fake transport and a fake
 * store, and the transport appends each text to sent, where the tests look for the result. The
 * window tests create the state objects in C++, load the host and then hand the objects over
 * through window properties.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "im/content/chat_outbox.h"
#include "support/fake_chat_transport.h"
#include "support/fake_message_store.h"
#include "support/test_support.h"
#include "ui/composer/chat_input_bar_state.h"
#include "ui/composer/chat_input_state.h"
#include "ui/kit/app_toast.h"

namespace qv::ui {
namespace {

class InputBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Records the texts in the order they are sent and answers with the id the caller chose,
        // or an empty string when it set none.
        transport->sendChat = [this](QString, QString content, ChatSendOptions options) {
            sent.append(content);
            return options.clientMessageId.value_or(QString());
        };
    }
    // The toast is a single shared instance, so a message or an overlay flag left behind would
    // carry over into the next test.
    void TearDown() override {
        AppToast::instance().dismiss();
        AppToast::instance().setOverlayAvailable(false);
    }

    std::shared_ptr<test::FakeChatTransport> transport = std::make_shared<test::FakeChatTransport>();
    std::shared_ptr<test::FakeMessageStore> store = std::make_shared<test::FakeMessageStore>();
    QStringList sent;
};

// A handled key does not reach the field. So true with no send also suppresses the line break,
// while false leaves the key to the field or the input method. One state and one outbox serve all
// the rows, which is why sent and cleared are emptied before each.
TEST_F(InputBarTest, EnterKeyDecisions) {
    ChatOutbox outbox(transport, store, {{"type", 1}}, QStringLiteral("c1"), "me");
    ChatInputBarState state;
    state.setOutbox(&outbox);
    QSignalSpy cleared(&state, &ChatInputBarState::clearInputRequested);
    // The limit is inclusive and counted in QString's UTF-16 units: 5000 is sent, 5001 is refused.
    struct Case {
        const char* note;
        int key;
        bool shift;
        bool composing;
        QString text;
        bool handled;
        int sends;
    } cases[] = {
        {"enter sends", Qt::Key_Return, false, false, "hi", true, 1},
        {"shift+enter is a line break", Qt::Key_Return, true, false, "hi", false, 0},
        {"composition commits", Qt::Key_Return, false, true, "ni", false, 0},
        {"keypad enter sends too", Qt::Key_Enter, false, false, "hi", true, 1},
        {"shift+keypad enter is a line break", Qt::Key_Enter, true, false, "hi", false, 0},
        {"blank: no send and no line break", Qt::Key_Return, false, false, " \n\t", true, 0},
        {"empty", Qt::Key_Return, false, false, "", true, 0},
        {"5000 units are sent", Qt::Key_Return, false, false, QString(5000, u'x'), true, 1},
        {"5001 are refused, no line break", Qt::Key_Return, false, false, QString(5001, u'x'), true, 0},
        {"refused HTML keeps the text", Qt::Key_Return, false, false, "<b>x</b>", true, 0},
    };
    for (const Case& c : cases) {
        sent.clear();
        cleared.clear();
        EXPECT_EQ(state.handleEnterKey(c.key, c.shift, c.composing, c.text), c.handled) << c.note;
        EXPECT_EQ(sent.size(), c.sends) << c.note;
        EXPECT_EQ(cleared.count(), c.sends) << c.note;  // the input is cleared only by a send
    }
}

// A negative delta makes the input taller. From 120, -500 would give 620 and is held at 400; 1000
// would then give -600 and is held at 80; -30 from there gives 110, so clamped amounts are not
// remembered.
TEST_F(InputBarTest, HeightStaysWithinItsBoundsAndTheCallButtonIsForOneToOne) {
    ChatInputBarState state;
    EXPECT_EQ(state.inputHeight(), 120);
    state.resizeInput(-500);
    EXPECT_EQ(state.inputHeight(), 400);
    state.resizeInput(1000);
    EXPECT_EQ(state.inputHeight(), 80);
    state.resizeInput(-30);
    EXPECT_EQ(state.inputHeight(), 110);

    QSignalSpy calls(&state, &ChatInputBarState::startCallRequested);
    EXPECT_TRUE(state.showVoiceCall());
    state.startVoiceCall();
    ASSERT_EQ(calls.count(), 1);
    EXPECT_EQ(calls.first().at(0).toInt(), 0);
    state.setIsGroup(true);
    EXPECT_FALSE(state.showVoiceCall());
    // Back to one-to-one first, so that the next check depends on the official account flag alone.
    state.setIsGroup(false);
    state.setIsOfficialAccount(true);
    EXPECT_FALSE(state.showVoiceCall());
}

// The window starts with a null barState and receives the test's object after loading. No
// inputState is passed here, so the keys are tested with the bar state alone.
const char* kHost = R"(
import QtQuick
import Quorvane.Composer
Window {
    id: win
    width: 420; height: 200; visible: true
    property ChatInputBarState barState
    ChatInputBar { anchors.fill: parent; barState: win.barState }
}
)";

// Searches depth first through the visual children rather than the QObject children, so delegates
// created at run time are found too. It returns null for a null start or when no name matches, and
// the tests use that null for pieces that do not exist at the moment.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

TEST_F(InputBarTest, KeysInTheRealField) {
    // The outbox and the state are declared before the engine, so they are destroyed after it and
    // the QML objects do not outlive what they point to.
    ChatOutbox outbox(transport, store, {{"type", 0}, {"isFriend", true}}, QStringLiteral("c1"), "me");
    ChatInputBarState state;
    state.setOutbox(&outbox);
    AppToast::instance().setOverlayAvailable(true);
    QQmlApplicationEngine engine;
    engine.loadData(kHost);
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    ASSERT_TRUE(window);
    window->setProperty("barState", QVariant::fromValue(&state));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QQuickItem* field = findItem(window->contentItem(), "composerInput");
    ASSERT_TRUE(field);
    EXPECT_TRUE(findItem(window->contentItem(), "voiceCallButton")->isVisible());
    // Key clicks go to the window's focus item; without the focus the typed text would not arrive
    // in the field.
    field->forceActiveFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasActiveFocus(); }));
    auto text = [&] { return field->property("text").toString(); };
    // Clicks one key per character instead of setting the text property, so the input passes
    // through the bar's key handling.
    auto type = [&](const char* chars) {
        for (const char* c = chars; *c; ++c) QTest::keyClick(window, *c);
    };

    type("hi");
    QTest::keyClick(window, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(text(), "hi\n");
    EXPECT_TRUE(sent.isEmpty());
    type("there");
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(sent, QStringList{"hi\nthere"});
    EXPECT_EQ(text(), "");
    // The keypad's Enter sends like the main one.
    type("pad");
    QTest::keyClick(window, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sent, (QStringList{"hi\nthere", "pad"}));
    EXPECT_EQ(text(), "");

    // Enter during a composition leaves the key to the input method.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(field, &composing);
    // Makes sure the field really is composing; otherwise the Enter below would be tested as an
    // ordinary one. Preedit text is not yet part of the text property.
    ASSERT_EQ(field->property("preeditText").toString(), "ni");
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(sent.size(), 2);
    // Ends the composition. If it stayed open, the last Enter would go to the input method and the
    // refusal would not be reached. The committed character is overwritten by the next text.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QCoreApplication::sendEvent(field, &commit);

    // A refusal keeps the text; Enter adds no line break.
    field->setProperty("text", QStringLiteral("<div>x</div>"));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(sent.size(), 2);
    EXPECT_EQ(text(), "<div>x</div>");
    EXPECT_EQ(AppToast::instance().property("message").toString(), QStringLiteral("消息中不能包含HTML代码"));
}

// The mention properties are set by the test in place of the page's controller. Each inputChanged
// is logged as text|cursor, and the list is reassigned through concat because changing a var array
// in place would not notify. Bob has only a myNickname, so his row also covers that source of the
// name.
const char* kFullHost = R"(
import QtQuick
import Quorvane.Composer
Window {
    id: win
    width: 420; height: 700; visible: true
    property ChatInputBarState barState
    property ChatInputState inputState
    property bool mentionActive: false
    property string mentionQuery
    property int mentionAt: -1
    property var edits: []
    ChatInputBar {
        anchors.bottom: parent.bottom
        width: parent.width
        barState: win.barState
        inputState: win.inputState
        myUserId: "me"
        conversation: ({"type": 1, "ownerId": "me", "name": "群"})
        members: [{"userId": "u1", "displayName": "Anna"}, {"userId": "u2", "myNickname": "Bob"}]
        mentionActive: win.mentionActive
        mentionQuery: win.mentionQuery
        mentionAt: win.mentionAt
        onInputChanged: function(text, cursor) { win.edits = win.edits.concat([text + "|" + cursor]) }
    }
}
)";

// The whole bar on the page's input side: the mention picker, the quote,
// the counter, Enter and the emoji panel, in the real field.
TEST_F(InputBarTest, ThePiecesOfTheBarWorkOnTheRealField) {
    QStringList drafts;
    // Logs each save as id=draft. The co_return makes the lambda a coroutine, as the Task return
    // type requires, and it finishes without waiting.
    store->draftSaving = [&](QString conversationId, QString draft) -> QCoro::Task<void> {
        drafts.append(conversationId + "=" + draft);
        co_return;
    };
    ChatOutbox outbox(transport, store, {{"type", 1}}, QStringLiteral("c1"), "me");
    ChatInputState input;
    input.setOutbox(&outbox);
    input.setConversation({{"type", 1}});
    input.setConversationId("c1");
    input.setMyUserId("me");
    ChatInputBarState state;
    // The outbox is reached through the input state here, not set on the bar state as in the tests
    // above.
    state.setInputState(&input);
    state.setIsGroup(true);
    AppToast::instance().setOverlayAvailable(true);

    QQmlApplicationEngine engine;
    engine.loadData(kFullHost);
    ASSERT_FALSE(engine.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    window->setProperty("barState", QVariant::fromValue(&state));
    window->setProperty("inputState", QVariant::fromValue(&input));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QQuickItem* root = window->contentItem();
    // A missing item counts as not visible, so this can be asked before a piece exists. The height
    // is checked as well, because an item can be visible and still take no room.
    auto visible = [&](const char* name) {
        QQuickItem* found = findItem(root, name);
        return found && found->isVisible() && found->height() > 0;
    };
    // The centre is mapped to the scene because mouseClick expects window coordinates. The ASSERT
    // leaves only this lambda: a missing target fails the test, but the lines after the call still
    // run.
    auto click = [&](const char* name) {
        QQuickItem* target = findItem(root, name);
        ASSERT_NE(target, nullptr) << name;
        QTest::mouseClick(window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    QQuickItem* field = findItem(root, "composerInput");
    ASSERT_TRUE(field);
    auto text = [&] { return field->property("text").toString(); };
    EXPECT_FALSE(visible("voiceCallButton"));  // a group
    EXPECT_FALSE(visible("mentionPicker"));
    EXPECT_FALSE(visible("replyBar"));

    // "@b" typed in the middle: the controller opens the picker; the choice
    // replaces the query and keeps the rest.
    field->setProperty("text", QStringLiteral("hi @b there"));
    // In "hi @b there" the @ is at index 3 and the b at 4, so position 5 is right behind the
    // query.
    field->setProperty("cursorPosition", 5);
    window->setProperty("mentionAt", 3);
    window->setProperty("mentionQuery", "b");
    // Set last, so that the picker opens with its position and query already in place.
    window->setProperty("mentionActive", true);
    ASSERT_TRUE(test::waitUntil([&] { return visible("mentionRow_u2"); }));
    EXPECT_FALSE(visible("mentionRow_u1"));
    EXPECT_TRUE(findItem(root, "mentionRow_all") == nullptr);  // "b" is not in 所有人
    // Saving an image does not create folders. The save's result is not checked, so the screenshot
    // is a by-product and not part of the test.
    QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
    window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR "/input_bar_mention_picker.png"));
    click("mentionRow_u2");
    // Units 3 to 5, "@b", become "@Bob " with its own trailing space. The old space before "there"
    // stays, hence two, and the cursor lands at 3 + 5 = 8.
    EXPECT_EQ(text(), QStringLiteral("hi @Bob  there"));
    EXPECT_EQ(field->property("cursorPosition").toInt(), 8);
    // The text carries the display name, while the outbox keeps the user id.
    EXPECT_EQ(outbox.mentions(), QStringList{"u2"});
    // Only checks that this entry is among the edits, since setting the text and then the cursor
    // can also report states in between.
    EXPECT_TRUE(window->property("edits").toStringList().contains(QStringLiteral("hi @b there|5")));
    window->setProperty("mentionActive", false);

    // A quote shows above the field and goes with the text on Enter.
    input.setReplyTarget({{"id", "m1"}, {"senderId", "u1"}, {"contentType", 1}});
    ASSERT_TRUE(test::waitUntil([&] { return visible("replyBar"); }));
    // The target has neither a name nor content: Anna is found by senderId among the members, and
    // the preview comes from the contentType.
    EXPECT_EQ(findItem(root, "replySenderName")->property("text").toString(), QStringLiteral("Anna"));
    EXPECT_EQ(findItem(root, "replyPreviewText")->property("text").toString(), QStringLiteral("[图片]"));
    field->forceActiveFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->hasActiveFocus(); }));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(sent, QStringList{QStringLiteral("hi @Bob  there")});
    EXPECT_EQ(text(), "");
    // An exact comparison: up to here the one draft saved is the empty one that goes with the
    // send.
    EXPECT_EQ(drafts, QStringList{"c1="});
    ASSERT_TRUE(test::waitUntil([&] { return !visible("replyBar"); }));

    // The counter from 4500 units.
    EXPECT_FALSE(visible("inputCharCounter"));
    field->setProperty("text", QString(4500, u'x'));
    ASSERT_TRUE(test::waitUntil([&] { return visible("inputCharCounter"); }));
    EXPECT_EQ(findItem(root, "inputCharCounter")->property("text").toString(), "4500/5000");
    field->setProperty("text", QStringLiteral("ab"));

    // The panel: an emoji at the cursor, the dice (its first cell) sent at once.
    field->setProperty("cursorPosition", 1);
    click("toolEmoji");
    EXPECT_TRUE(input.emojiPanelOpen());
    ASSERT_TRUE(test::waitUntil([&] { return visible("stickerPanel") && findItem(root, "emojiCell1"); }));
    click("emojiCell1");
    EXPECT_EQ(text(), QStringLiteral("a😀b"));
    click("emojiCell0");
    // The newest message comes first: the dice was sent after the text but is at index 0. It
    // leaves the field alone, as the paste check below still finds the emoji between a and b.
    ASSERT_EQ(outbox.messages().size(), 2);
    EXPECT_EQ(outbox.messages().first().toMap().value("text"), QStringLiteral("{\"type\":\"dice\"}"));
    click("composerInput");
    ASSERT_TRUE(test::waitUntil([&] { return !visible("stickerPanel"); }));  // the field takes over

    // Ctrl+V goes to the page's paste: the clipboard's text lands at the
    // cursor; files would go to the send dialogs instead.
    QGuiApplication::clipboard()->setText(QStringLiteral("贴"));
    // The click on the field may have moved the cursor. Position 1 is just before the emoji, which
    // takes two units.
    field->setProperty("cursorPosition", 1);
    QSignalSpy files(&input, &ChatInputState::filesSendRequested);
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return text() == QStringLiteral("a贴😀b"); }));
    EXPECT_EQ(files.count(), 0);
}

}  // namespace
}  // namespace qv::ui
