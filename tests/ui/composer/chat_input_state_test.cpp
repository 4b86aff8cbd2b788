/*
 * Drives ChatInputState, the input side of a chat page, through text sending, mentions, quotes,
 * stickers, dice, paste and dropped files. A test calls open() first, which joins a new state to a
 * ChatOutbox over fake transport and store; what leaves the state then lands in the sent and
 * drafts lists, while requests to the view are counted with signal spies. Toasts come from one
 * shared AppToast instance, and time moves only when a test advances the manual clock. Many tests
 * are tables of cases run on one state, so they clear the recordings between rows.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>
#include <stdexcept>

#include "core/base/clock.h"
#include "im/content/chat_outbox.h"
#include "im/content/content_types.h"
#include "support/fake_chat_send_target.h"
#include "support/fake_clipboard.h"
#include "support/fake_chat_transport.h"
#include "support/fake_message_store.h"
#include "support/test_support.h"
#include "ui/composer/chat_input_state.h"
#include "ui/kit/app_toast.h"

namespace qv::ui {
namespace {

// The page's input side against a recording transport and store: what was
// sent, which drafts were written, which toast is up.
class ChatInputStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Records the send and answers with the client's own message id, or an empty string when
        // the options carry none.
        transport->sendChat = [this](QString conversationId, QString content, ChatSendOptions options) {
            sent.append({conversationId, content, options});
            return options.clientMessageId.value_or(QString());
        };
        // Each draft is kept as "id=text", so a cleared draft of conversation c1 reads "c1=" and
        // differs from no draft being written at all.
        store->draftSaving = [this](QString conversationId, QString draft) -> QCoro::Task<void> {
            drafts.append(conversationId + "=" + draft);
            co_return;
        };
        // AppToast is shared by the whole process, so TearDown takes down the toast and this flag
        // again; otherwise both would carry over into the next test.
        AppToast::instance().setOverlayAvailable(true);
    }
    void TearDown() override {
        AppToast::instance().dismiss();
        AppToast::instance().setOverlayAvailable(false);
    }

    // A state on an outbox of that conversation ("type" 1 = group).
    void open(QVariantMap conversation, std::optional<QString> conversationId = QStringLiteral("c1")) {
        // The old state goes first because it was given a bare pointer to the outbox that the next
        // line replaces. For the same reason the outbox member is declared before the state, so it
        // is destroyed after it.
        state.reset();
        outbox = std::make_unique<ChatOutbox>(transport, store, conversation, conversationId, "me");
        state = std::make_unique<ChatInputState>(&services);
        state->setOutbox(outbox.get());
        state->setConversation(conversation);
        // A missing conversation id reaches the outbox as nullopt but the state as an empty
        // string.
        state->setConversationId(conversationId.value_or(QString()));
        state->setMyUserId("me");
    }
    // Empty when no toast is up, so comparing with an empty string checks that nothing is showing.
    QString toast() const { return AppToast::instance().showing() ? AppToast::instance().message() : QString(); }

    struct Sent {
        QString conversationId;
        QString content;
        ChatSendOptions options;
    };
    // Declared before the ScopedClock that holds its address, so it is built earlier and destroyed
    // later.
    ManualClock clock;
    ScopedClock scoped{&clock};
    std::shared_ptr<test::FakeChatTransport> transport = std::make_shared<test::FakeChatTransport>();
    std::shared_ptr<test::FakeMessageStore> store = std::make_shared<test::FakeMessageStore>();
    QList<Sent> sent;
    QStringList drafts;
    PageServices services;
    std::unique_ptr<ChatOutbox> outbox;
    std::unique_ptr<ChatInputState> state;
};

// Runs each text through sendInputText and checks four effects together: the send, the cleared
// field, the toast and the draft. The limit counts the text as typed, blanks included: 5 + 4996 =
// 5001 is refused, while exactly 5000 passes.
TEST_F(ChatInputStateTest, SendingTheTypedText) {
    open({{"type", 1}});
    QSignalSpy cleared(state.get(), &ChatInputState::clearInputRequested);
    struct Case {
        const char* note;
        QString text;
        bool composing;
        bool sent;
        const char* toast;
        bool draftCleared;
    } cases[] = {
        {"an input method still composes", "hi", true, false, "", false},
        {"blank", " \n\t", false, false, "", false},
        {"over 5000 units: the warning, the text stays", QString(5001, u'x'), false, false,
         "消息过长,请精简到 5000 字以内", false},
        {"five blanks and 4996 letters count as 5001", QStringLiteral("     ") + QString(4996, u'x'), false, false,
         "消息过长,请精简到 5000 字以内", false},
        {"refused for a tag: the draft is cleared anyway", "<b>x</b>", false, false, "消息中不能包含HTML代码", true},
        {"exactly 5000", QString(5000, u'x'), false, true, "", true},
        {"sent untrimmed", "  hi  ", false, true, "", true},
    };
    for (const Case& c : cases) {
        // The manual clock stands still here, so a toast from the row before would stay up and be
        // read as this row's.
        AppToast::instance().dismiss();
        sent.clear();
        drafts.clear();
        cleared.clear();
        EXPECT_EQ(state->sendInputText(c.text, c.composing), c.sent) << c.note;
        EXPECT_EQ(sent.size(), c.sent ? 1 : 0) << c.note;
        if (c.sent) {
            EXPECT_EQ(sent.first().content, c.text) << c.note;
        }
        EXPECT_EQ(cleared.count(), c.sent ? 1 : 0) << c.note;  // only a send empties the field
        EXPECT_EQ(toast(), QString::fromUtf8(c.toast)) << c.note;
        EXPECT_EQ(drafts, c.draftCleared ? QStringList{"c1="} : QStringList{}) << c.note;
    }

    // No conversation id: refused by the road, and no draft to clear.
    open({{"type", 1}}, std::nullopt);
    // The last row of the table left "c1=" in the list, which would fail the check for no draft
    // below.
    drafts.clear();
    EXPECT_FALSE(state->sendInputText("hi", false));
    EXPECT_EQ(toast(), QStringLiteral("会话异常，无法发送消息"));
    EXPECT_TRUE(drafts.isEmpty());
}

// The page's refusals show one toast at a time, each for its full 2 s.
TEST_F(ChatInputStateTest, ARefusalToastStaysTwoSecondsAndTheNextReplacesIt) {
    open({{"type", 1}});
    state->sendInputText(QString(5001, u'x'), false);
    EXPECT_EQ(AppToast::instance().type(), AppToast::Warning);
    // The second refusal comes at 1500 ms, so its toast must last until 3500. At 1500 + 1999 =
    // 3499 it is still up, well past the 2000 where the first would have ended; one more
    // millisecond takes it down.
    clock.advance(1'500);
    state->sendInputText("<i>x</i>", false);
    EXPECT_EQ(toast(), QStringLiteral("消息中不能包含HTML代码"));
    clock.advance(1'999);
    EXPECT_EQ(toast(), QStringLiteral("消息中不能包含HTML代码"));
    clock.advance(1);
    EXPECT_EQ(toast(), QString());
}

// Opening the panel discards a running recording and asks for no focus; closing it with the toggle
// hands the focus back to the field. Tapping the field or sending a text closes it as well.
TEST_F(ChatInputStateTest, TheEmojiPanelAndAVoiceRecordingBothGiveWayToTheField) {
    open({{"type", 0}, {"isFriend", true}});
    QSignalSpy focus(state.get(), &ChatInputState::focusInputRequested);
    QSignalSpy stop(state.get(), &ChatInputState::stopRecordingRequested);

    state->setRecordingActive(true);
    state->toggleEmojiPanel();
    EXPECT_TRUE(state->emojiPanelOpen());
    EXPECT_EQ(stop.count(), 1);  // the running recording is discarded first
    EXPECT_FALSE(state->recordingActive());
    EXPECT_EQ(focus.count(), 0);
    state->toggleEmojiPanel();
    EXPECT_FALSE(state->emojiPanelOpen());
    EXPECT_EQ(focus.count(), 1);
    EXPECT_EQ(stop.count(), 1);  // nothing left to stop
    // One recording started and then discarded leaves the generation at 2.
    EXPECT_EQ(state->recordingGeneration(), 2);

    state->toggleEmojiPanel();
    state->fieldTapped();
    EXPECT_FALSE(state->emojiPanelOpen());
    // Opened again so that the send below has a panel to close.
    state->toggleEmojiPanel();
    EXPECT_TRUE(state->sendInputText("hello", false));
    EXPECT_FALSE(state->emojiPanelOpen());  // sending closes it
}

// Checks the static helper that returns the new text and cursor as a map and leaves applying them
// to the caller. If either end of the selection is negative, the text is appended; positions past
// the end are pulled back to it, so 9 to 12 in "ab" gives "abc".
TEST_F(ChatInputStateTest, InsertingAtTheCursorReplacesTheSelection) {
    struct Case {
        const char* note;
        QString text;
        int start, end;
        QString inserted;
        QString result;
        // Counted in UTF-16 units, as QString does: the emoji takes two, so inserting it at 2 puts
        // the cursor at 4.
        int cursor;
    } cases[] = {
        {"at the cursor", "abcd", 2, 2, "😀", "ab😀cd", 4},
        {"over a selection", "abcd", 1, 3, "X", "aXd", 2},
        {"no selection: at the end", "abcd", -1, -1, "!", "abcd!", 5},
        {"one negative end", "abcd", 1, -1, "!", "abcd!", 5},
        {"beyond the text", "ab", 9, 12, "c", "abc", 3},
        {"into nothing", "", 0, 0, "你好", "你好", 2},
    };
    for (const Case& c : cases) {
        const QVariantMap edit = ChatInputState::insertAtCursor(c.text, c.start, c.end, c.inserted);
        EXPECT_EQ(edit.value("text").toString(), c.result) << c.note;
        EXPECT_EQ(edit.value("cursor").toInt(), c.cursor) << c.note;
    }
}

TEST_F(ChatInputStateTest, MentionsFromThePickerAndFromAnAvatar) {
    open({{"type", 1}});
    QSignalSpy added(state.get(), &ChatInputState::mentionAdded);

    // Picker: "@an" typed in the middle; the text after the cursor stays.
    const QString typed = QStringLiteral("hi @an there");
    // The range from the "@" at 3 to the cursor at 6 is replaced by "@Anna " with its own trailing
    // blank, so the cursor lands at 3 + 6 = 9. The blank that already followed the cursor stays,
    // hence two in a row.
    QVariantMap edit = state->completeMention("u3", "Anna", typed, 3, 6);
    EXPECT_EQ(edit.value("text").toString(), QStringLiteral("hi @Anna  there"));
    EXPECT_EQ(edit.value("cursor").toInt(), 9);
    edit = state->completeMention("all", QStringLiteral("所有人"), QStringLiteral("@"), 0, 1);
    EXPECT_EQ(edit.value("text").toString(), QStringLiteral("@所有人 "));
    EXPECT_EQ(edit.value("cursor").toInt(), 5);
    // Without an "@" position the result is an empty map, and no mention is recorded, as the list
    // checked further down shows.
    EXPECT_TRUE(state->completeMention("u3", "Anna", "no at", -1, 2).isEmpty());
    // A cursor left before the "@" does not write it twice.
    EXPECT_EQ(state->completeMention("u3", "Anna", "@an", 0, 0).value("text").toString(), QStringLiteral("@Anna an"));

    // Avatar: a blank before the "@" only right after a word.
    struct Case {
        const char* note;
        QString text;
        int start, end;
        QString result;
        int cursor;
    } cases[] = {
        {"after a word", "hello", 5, 5, "hello @Bob ", 11},
        {"at the start", "hello", 0, 0, "@Bob hello", 5},
        {"after a blank", "hi ", 3, 3, "hi @Bob ", 8},
        {"over a selection", "hi you", 3, 6, "hi @Bob ", 8},
    };
    // The name is passed with blanks around it and comes out trimmed. After "hello" a blank is put
    // in front, giving 5 + 6 = 11; over "you" in "hi you" the character before is already a blank,
    // so the cursor ends at 3 + 5 = 8.
    for (const Case& c : cases) {
        edit = state->mentionUserFromAvatar("u1", " Bob ", c.text, c.start, c.end);
        EXPECT_EQ(edit.value("text").toString(), c.result) << c.note;
        EXPECT_EQ(edit.value("cursor").toInt(), c.cursor) << c.note;
    }
    // Three picks and four avatar mentions, in call order. A user mentioned again is listed again,
    // and the signal fires for each one.
    EXPECT_EQ(outbox->mentions(), (QStringList{"u3", "all", "u3", "u1", "u1", "u1", "u1"}));
    EXPECT_EQ(added.count(), 7);

    // Not the user, not a blank name, not while muted, never outside a group.
    EXPECT_TRUE(state->mentionUserFromAvatar("me", "Me", "x", 1, 1).isEmpty());
    EXPECT_TRUE(state->mentionUserFromAvatar("", "Who", "x", 1, 1).isEmpty());
    EXPECT_TRUE(state->mentionUserFromAvatar("u1", "  ", "x", 1, 1).isEmpty());
    state->setProperty("inputBlockedByMute", true);
    EXPECT_TRUE(state->mentionUserFromAvatar("u1", "Bob", "x", 1, 1).isEmpty());
    // A new state drops the mute set above, so the refusal here comes from the conversation not
    // being a group.
    open({{"type", 0}, {"isFriend", true}});
    EXPECT_TRUE(state->mentionUserFromAvatar("u1", "Bob", "x", 1, 1).isEmpty());

    // The mentions leave with the next text.
    open({{"type", 1}});
    state->completeMention("u3", "Anna", "@a", 0, 2);
    ASSERT_TRUE(state->sendInputText("@Anna hi", false));
    EXPECT_EQ(sent.last().options.mentions, QStringList{"u3"});
}

// The quote travels as the reply id in the send options. A cancelled quote leaves nothing behind,
// so the text answers m2 and not m1, and sending clears the quote without a further call.
TEST_F(ChatInputStateTest, AQuoteGoesWithTheNextTextAndCanBeDropped) {
    open({{"type", 0}, {"isFriend", true}, {"name", "Peer"}});
    QSignalSpy reply(state.get(), &ChatInputState::replyTargetChanged);
    state->setReplyTarget({{"id", "m1"}, {"senderId", "p"}, {"text", "原文"}});
    EXPECT_EQ(state->replyTarget().toMap().value("id"), "m1");
    state->cancelReply();
    EXPECT_FALSE(state->replyTarget().isValid());
    state->setReplyTarget({{"id", "m2"}, {"senderId", "p"}, {"text", "原文"}});
    ASSERT_TRUE(state->sendInputText("answer", false));
    EXPECT_EQ(sent.last().options.replyToMessageId, QStringLiteral("m2"));
    EXPECT_FALSE(state->replyTarget().isValid());
    // One change each for setting m1, cancelling it, setting m2 and the send that clears it.
    EXPECT_EQ(reply.count(), 4);
}

// The page's controller takes what leaves instead of the outbox; the field
// clears only for a text it took.
TEST_F(ChatInputStateTest, ASendTargetTakesTextsStickersAndDiceInsteadOfTheOutbox) {
    open({{"type", 1}});
    auto target = std::make_shared<test::FakeChatSendTarget>();
    state->setSendTarget(target);
    QSignalSpy cleared(state.get(), &ChatInputState::clearInputRequested);
    QSignalSpy left(state.get(), &ChatInputState::sent);
    EXPECT_TRUE(state->sendInputText("hi", false));
    EXPECT_TRUE(state->sendSticker({{"original_url", "https://s/a.gif"}}));
    EXPECT_TRUE(state->sendDice());
    EXPECT_EQ(target->texts, QStringList{"hi"});
    ASSERT_EQ(target->stickers.size(), 1);
    EXPECT_EQ(target->stickers.first().value("original_url"), "https://s/a.gif");
    EXPECT_EQ(target->dice, 1);
    // The outbox is still attached, yet nothing reaches its transport while a send target is set.
    EXPECT_TRUE(sent.isEmpty());
    // Only the text clears the field; the sticker and the dice leave typed text alone, though all
    // three raise the sent signal.
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(left.count(), 3);

    // When the target refuses, the call returns false and neither signal fires, so the typed text
    // stays in the field.
    target->accepts = false;
    EXPECT_FALSE(state->sendInputText("again", false));
    EXPECT_FALSE(state->sendDice());
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(left.count(), 3);
}

TEST_F(ChatInputStateTest, StickersAndDiceGoThroughTheOutbox) {
    open({{"type", 1}});
    EXPECT_TRUE(state->sendSticker({{"original_url", "https://s/a.gif"}}));
    EXPECT_TRUE(state->sendDice());
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0).options.contentType, 8);
    EXPECT_EQ(sent.at(1).content, QStringLiteral("{\"type\":\"dice\"}"));
    // The outbox also lists both messages itself, besides passing them to the transport.
    EXPECT_EQ(outbox->messages().size(), 2);
    // A state with neither an outbox nor a send target refuses by returning false.
    ChatInputState detached;
    EXPECT_FALSE(detached.sendDice());
}

// A clipboard that answers what the test puts in it, or fails.
std::shared_ptr<test::FakeClipboard> clipboard(QStringList files, std::optional<QByteArray> image,
                                               std::optional<QString> text, bool filesFail = false) {
    // The file list is filled in even when reading is set to fail, so the failing case shows that
    // the failure counts and not the list.
    auto fake = std::make_shared<test::FakeClipboard>();
    fake->files = files;
    fake->filesFail = filesFail;
    fake->image = image;
    fake->text = text;
    return fake;
}

// Each row puts one mix of contents on the clipboard and checks which kind wins, that at most one
// request goes out, and which toast appears. An image that is present but has no bytes counts as
// no picture. Empty text still reports the text payload but raises no insert request.
TEST_F(ChatInputStateTest, PastingPrefersFilesThenAPictureThenText) {
    open({{"type", 1}});
    QSignalSpy files(state.get(), &ChatInputState::filesSendRequested);
    QSignalSpy picture(state.get(), &ChatInputState::pastedImageSendRequested);
    QSignalSpy text(state.get(), &ChatInputState::textInsertRequested);
    struct Case {
        const char* note;
        std::shared_ptr<test::FakeClipboard> clipboard;
        DesktopPastePayload payload;
        int files, pictures, texts;
        // Sending files and pictures is not available yet: it says so.
        const char* toast;
    } cases[] = {
        {"a file and a picture: the file", clipboard({"/tmp/a.pdf"}, QByteArray("png"), "t"),
         DesktopPastePayload::files, 1, 0, 0, ChatInputState::kFilesUnavailable},
        {"a picture and text: the picture, nothing inserted", clipboard({}, QByteArray("png"), "t"),
         DesktopPastePayload::imageBytes, 0, 1, 0, ChatInputState::kMediaUnavailable},
        {"text", clipboard({}, std::nullopt, "粘贴"), DesktopPastePayload::text, 0, 0, 1, ""},
        {"empty text inserts nothing", clipboard({}, QByteArray(), ""), DesktopPastePayload::text, 0, 0, 0, ""},
        {"a failed file read counts as none", clipboard({"/x"}, QByteArray("png"), "t", true),
         DesktopPastePayload::imageBytes, 0, 1, 0, ChatInputState::kMediaUnavailable},
    };
    for (Case& c : cases) {
        files.clear();
        picture.clear();
        text.clear();
        AppToast::instance().dismiss();
        // The state was built with the address of these services, so a clipboard swapped in here
        // serves the next paste without reopening.
        services.clipboard = c.clipboard;
        // The paste is a coroutine; runTask sees it through before the signals are counted.
        EXPECT_EQ(test::runTask(state->handlePaste()), c.payload) << c.note;
        EXPECT_EQ(files.count(), c.files) << c.note;
        EXPECT_EQ(picture.count(), c.pictures) << c.note;
        EXPECT_EQ(text.count(), c.texts) << c.note;
        EXPECT_EQ(toast(), QString::fromUtf8(c.toast)) << c.note;
    }
    EXPECT_EQ(desktopPastePayloadText(DesktopPastePayload::imageBytes),
              QStringLiteral("DesktopPastePayload.imageBytes"));
}

// Entries arrive as QUrl or as plain string, and only those that lead to a local file are handed
// on, as paths and in their order. Leaving and dropping both end the drag.
TEST_F(ChatInputStateTest, DroppingFilesHandsOnOnlyLocalPaths) {
    open({{"type", 1}});
    QSignalSpy files(state.get(), &ChatInputState::filesSendRequested);
    state->dragEntered();
    EXPECT_TRUE(state->isDraggingFiles());
    state->dragExited();
    EXPECT_FALSE(state->isDraggingFiles());

    state->dragEntered();
    state->filesDropped({QUrl("https://example.com/a.png"), QString()});
    EXPECT_FALSE(state->isDraggingFiles());
    EXPECT_EQ(files.count(), 0);  // nothing with a path: only the overlay goes
    EXPECT_EQ(toast(), QString());

    state->filesDropped(
        {QUrl::fromLocalFile("/tmp/a b.png"), QStringLiteral("file:///tmp/c.pdf"), QUrl("https://example.com/x")});
    // Of three entries two remain: the web address is left out, the string form of a file URL
    // becomes a path, and the blank in the first name is kept. The request goes out even though
    // the toast says files cannot be sent yet.
    ASSERT_EQ(files.count(), 1);
    EXPECT_EQ(files.first().at(0).toStringList(), (QStringList{"/tmp/a b.png", "/tmp/c.pdf"}));
    EXPECT_EQ(toast(), QString::fromUtf8(ChatInputState::kFilesUnavailable));
}

// While file sending is unavailable, which is how a new state starts, each button shows its own
// toast and raises no pick request.
TEST_F(ChatInputStateTest, TheFileAndPictureButtonsSayWhetherTheyCanPick) {
    open({{"type", 0}});
    QSignalSpy filePick(state.get(), &ChatInputState::filePickRequested);
    QSignalSpy mediaPick(state.get(), &ChatInputState::mediaPickRequested);
    state->pickFile();
    EXPECT_EQ(toast(), QString::fromUtf8(ChatInputState::kFilesUnavailable));
    state->pickMedia();
    EXPECT_EQ(toast(), QString::fromUtf8(ChatInputState::kMediaUnavailable));
    EXPECT_EQ(filePick.count() + mediaPick.count(), 0);

    // Taken down first, so that the empty toast at the end proves the two picks raised none.
    AppToast::instance().dismiss();
    // This one property opens both buttons, the picture one included.
    state->setProperty("fileSendingAvailable", true);
    state->pickFile();
    state->pickMedia();
    EXPECT_EQ(filePick.count(), 1);
    EXPECT_EQ(mediaPick.count(), 1);
    EXPECT_EQ(toast(), QString());
}

}  // namespace
}  // namespace qv::ui
