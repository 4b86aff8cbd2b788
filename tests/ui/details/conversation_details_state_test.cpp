/*
 * Tests the conversation details page's state object: how it merges the map it was opened with and
 * the stored row, how pin, mute and remark edits take effect, and how clearing the history runs.
 * The fixture puts fakes in front of real database stores, so a test can script the server's
 * answer or make a step throw and then read the resulting columns directly. A clear goes from the
 * server's answer through local deletion and the row update to the history listener and a toast.
 * The tests check that a failure along the way leaves local data as it was.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "details_store_fixture.h"
#include "im/api/database_conversation_store.h"
#include "im/api/database_message_store.h"
#include "support/fake_conversation_settings.h"
#include "support/fake_conversation_store.h"
#include "support/fake_message_store.h"
#include "support/fake_server_history.h"
#include "support/fake_toasts.h"
#include "support/qstring_printer.h"
#include "ui/details/conversation_details_state.h"

namespace qv::test {
namespace {

using ui::ConversationDetailsState;

// Stands in for the chat page's state: records the clears it was told of.
class HistoryListener : public QObject {
    Q_OBJECT
public:
    QStringList cleared;
    // Being invokable puts the method into the meta-object, so it can be called by name on a
    // QObject. Since the class is declared in a source file, its generated moc code is included at
    // the end.
    Q_INVOKABLE void onHistoryCleared(const QString& conversationId) { cleared << conversationId; }
};

// The details page over a real store; the server's answer, the local
// maxima and store failures are the test's.
class DetailsStateTest : public DetailsStoreTest {
protected:
    // The base SetUp has to run first, because db is used right after it. States must be built
    // after this method, since it replaces history with a store over the database.
    void SetUp() override {
        DetailsStoreTest::SetUp();
        ImDatabase* stored = db.get();
        table->fallback = std::make_shared<DatabaseConversationStore>(*stored);
        // The lambda captures this and reads deleteThrows when it is called, so a test can change
        // the flag between clears. The server's answer below works the same way.
        table->deleteMessages = [this, stored](QString id) { return deleteOrFail(deleteThrows, stored, id); };
        history = std::make_shared<FakeMessageStore>(std::make_shared<DatabaseMessageStore>(*stored));
        server->answer = [this](QString) { return answerOf(serverThrows, serverAnswer); };
    }
    // Arguments are taken by value because a coroutine keeps its own copies, which stay valid
    // after the caller's temporaries are gone. The co_return makes this a coroutine, so the
    // exception reaches whoever awaits the task and not the code that creates it.
    static QCoro::Task<QVariantMap> answerOf(bool throws, QVariantMap answer) {
        if (throws) throw std::runtime_error("socket gone");
        co_return answer;
    }
    static QCoro::Task<void> deleteOrFail(bool throws, ImDatabase* store, QString id) {
        // Throws before the store is touched, so a failed deletion leaves each message in place.
        if (throws) throw std::runtime_error("disk full");
        auto deleting = store->messages().deleteMessagesOfConversation(id);
        co_await std::move(deleting);
    }
    // Runs a confirmed clear to its end.
    bool clear(ConversationDetailsState& s) {
        // The spy is attached before the clear starts, so a finish signalled at once would be
        // counted too.
        QSignalSpy finished(&s, &ConversationDetailsState::clearFinished);
        s.clearHistory();
        EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        // False stands for a clear that reported failure as well as for one that did not finish
        // exactly once; the expectation above tells the two apart.
        return finished.count() == 1 && finished.first().first().toBool();
    }

    QVariantMap serverAnswer;
    bool serverThrows = false;
    bool deleteThrows = false;
    std::shared_ptr<FakeConversationStore> table = std::make_shared<FakeConversationStore>();
    std::shared_ptr<FakeConversationSettings> settings = std::make_shared<FakeConversationSettings>();
    std::shared_ptr<FakeMessageStore> history = std::make_shared<FakeMessageStore>();
    std::shared_ptr<FakeServerHistory> server = std::make_shared<FakeServerHistory>();
    std::shared_ptr<FakeToasts> toastSink = std::make_shared<FakeToasts>();
    // These references bind to the lists inside the fakes when the fixture is built, so they must
    // be declared after settings and toastSink. Giving either pointer a new object would leave its
    // reference behind on the old one.
    QStringList& commands = settings->calls;
    QStringList& toasts = toastSink->shown;
};

TEST_F(DetailsStateTest, FieldsComeFromTheMapUntilTheStoredRowDecides) {
    struct Case {
        QVariantMap map;
        bool pinned;
        bool muted;
        QString displayName;
    };
    // The values true, 1 and 1.0 switch a flag on, while 0, the string "1" and a missing key leave
    // it off. For the name, a remark under either spelling comes before name unless it is null,
    // and peerUserName serves when neither is there.
    const QList<Case> cases{
        {{{"id", "c1"}, {"pinned", true}, {"muted", 1}, {"name", "Name"}}, true, true, "Name"},
        {{{"id", "c1"}, {"pinned", 1.0}, {"muted", "1"}, {"peerUserName", "P"}}, true, false, "P"},
        {{{"id", "c1"}, {"pinned", 0}, {"peerRemark", "R"}, {"name", "Name"}}, false, false, "R"},
        // An empty remark is a value: it wins over the name.
        {{{"id", "c1"}, {"peer_remark", ""}, {"name", "Name"}}, false, false, ""},
        {{{"id", "c1"}, {"peer_remark", QVariant()}, {"name", "Name"}}, false, false, "Name"},
    };
    for (const Case& c : cases) {
        ConversationDetailsState s(table, settings, history, server, toastSink);
        // start() is not called here, so the stored row plays no part and the getters reflect the
        // map alone.
        s.setConversation(c.map);
        // The joined keys in the failure text tell which case went wrong.
        EXPECT_EQ(s.pinned(), c.pinned) << c.map.keys().join(',').toStdString();
        EXPECT_EQ(s.muted(), c.muted) << c.map.keys().join(',').toStdString();
        EXPECT_EQ(s.displayName(), c.displayName);
    }

    // The stored row: pinned 1, muted 2 (not 1: off), a remark.
    raw(QStringLiteral("me"))
        .execute(QStringLiteral("UPDATE conversations SET pinned = 1, muted = 2, peer_remark = 'Old' WHERE id = 'c1'"));
    ConversationDetailsState s(table, settings, history, server, toastSink);
    s.setConversation({{"conversationId", "c1"}, {"muted", true}, {"peerUserId", "p1"}, {"name", "Name"}});
    s.start();
    // The map has no pinned key, so pinned turning true shows that the row has been read. Only
    // then can the checks below tell the row's values from the map's.
    ASSERT_TRUE(waitUntil([&] { return s.pinned(); }));
    // The map said muted = true; the row's 2 overrides it.
    EXPECT_FALSE(s.muted());
    EXPECT_EQ(s.remarkLabel(), "Old");
    EXPECT_EQ(s.displayName(), "Name");  // the row does not rename the header
    EXPECT_EQ(s.headerName(), "Name");
}

TEST_F(DetailsStateTest, TogglesAndRemarksShowAtOnceAndAnEmptyRemarkIsNone) {
    ConversationDetailsState s(table, settings, history, server, toastSink);
    s.setConversation({{"id", "c1"}, {"peerUserId", "p1"}, {"name", "Name"}});
    QSignalSpy updated(&s, &ConversationDetailsState::conversationUpdated);
    s.togglePinned(true);
    s.toggleMuted(true);
    // No waiting here: the new values have to be visible as soon as the calls return.
    EXPECT_TRUE(s.pinned());
    EXPECT_TRUE(s.muted());

    s.saveRemark("  小王  ");
    EXPECT_EQ(s.remark(), "小王");
    EXPECT_EQ(s.headerName(), "小王");
    EXPECT_EQ(s.conversation().value("peerRemark").toString(), "小王");

    s.saveRemark("   ");
    // The blanks are trimmed to nothing, which counts as no remark, so the label shows its
    // placeholder and the header falls back to the name.
    EXPECT_EQ(s.remarkLabel(), "未设置");
    EXPECT_EQ(s.headerName(), "Name");
    EXPECT_TRUE(s.conversation().value("peer_remark").isNull());
    EXPECT_EQ(commands, (QStringList{"pin c1 1", "mute c1 1", "remark c1 [小王]", "remark c1 []"}));
    // One update per saved remark; the two toggles before them emit none.
    ASSERT_EQ(updated.count(), 2);
    const QVariantMap last = updated.last().first().toMap();
    // Checking contains() as well matters, because value() on a missing key is also null. The
    // update has to carry both spellings of the key explicitly as null.
    EXPECT_TRUE(last.contains("peerRemark") && last.value("peerRemark").isNull());
    EXPECT_TRUE(last.contains("peer_remark") && last.value("peer_remark").isNull());

    // Without an id the remark stays on the page and nothing is sent.
    ConversationDetailsState orphan(table, settings, history, server, toastSink);
    orphan.setConversation({{"name", "Name"}});
    orphan.saveRemark("x");
    orphan.togglePinned(true);
    EXPECT_EQ(orphan.remark(), "x");
    EXPECT_FALSE(orphan.pinned());
    // Still the four commands from the first state, so the orphan sent none.
    EXPECT_EQ(commands.size(), 4);
}

TEST_F(DetailsStateTest, AClearTakesTheServersBoundaryOrTheLocalMaximum) {
    struct Case {
        QVariantMap answer;
        bool withMessages;
        qint64 boundary;
    };
    // A positive server boundary is used as it is (42). With 0 the highest local seqId in c1
    // counts, which is 7 and not the 9 that belongs to c2. With no boundary and no messages the
    // result is 0.
    const QList<Case> cases{
        {{{"success", true}, {"hiddenBeforeSeqId", 42}}, true, 42},
        {{{"success", true}, {"hiddenBeforeSeqId", 0}}, true, 7},
        {{{"success", true}}, false, 0},
    };
    for (const Case& c : cases) {
        // The previous case left its own boundary and a zero unread count in the row, so both are
        // put back before each clear.
        raw(QStringLiteral("me"))
            .execute(
                QStringLiteral("UPDATE conversations SET cleared_before_seq_id = 0, unread_count = 3 WHERE id = 'c1'"));
        if (c.withMessages) store({msg("m5", "c1", 5), msg("m7", "c1", 7), msg("x9", "c2", 9)});
        serverAnswer = c.answer;
        toasts.clear();
        // Declared before the state, so it is destroyed after it and the state does not outlive
        // its listener.
        HistoryListener chat;
        ConversationDetailsState s(table, settings, history, server, toastSink);
        s.setConversation({{"id", "c1"}, {"lastMessageContent", "last"}, {"unreadCount", 3}});
        s.setHistoryListener(&chat);
        ASSERT_TRUE(clear(s)) << c.boundary;
        EXPECT_EQ(messageCount(), 0);
        EXPECT_EQ(column("cleared_before_seq_id").toLongLong(), c.boundary);
        EXPECT_EQ(column("unread_count").toLongLong(), 0);
        EXPECT_EQ(column("last_message_content").toString(), QString());
        EXPECT_EQ(column("last_message_time").toLongLong(), 0);
        EXPECT_EQ(chat.cleared, (QStringList{"c1"}));
        EXPECT_EQ(toasts, (QStringList{"聊天记录已清空"}));
        // The page's own map must follow the row, or it would go on showing the old count and last
        // message.
        EXPECT_EQ(s.conversation().value("unreadCount").toInt(), 0);
        EXPECT_EQ(s.conversation().value("lastMessageContent").toString(), QString());
        if (c.withMessages) {
            EXPECT_EQ(messageCount("c2"), 1);  // other conversations keep theirs
        }
    }
}

TEST_F(DetailsStateTest, EveryFailureShowsTheToastAndNothingLocalIsClaimedCleared) {
    struct Case {
        const char* what;
        QVariantMap answer;
        bool serverThrows;
        bool deleteThrows;
        QString toast;
    };
    const QString network = QStringLiteral("清空失败，请检查网络后重试");
    // Only a boolean true counts as success: the string "true" fails even though a boundary of 9
    // comes with it. In the last case the server has agreed and only the local deletion fails,
    // hence the different toast.
    const QList<Case> cases{
        {"refused (500)",
         {{"success", false}, {"message", "服务器错误 500"}, {"statusCode", 500}},
         false,
         false,
         network},
        {"unreadable reply", {{"message", "清空聊天记录的回复无法读取"}}, false, false, network},
        {"success not a boolean", {{"success", "true"}, {"hiddenBeforeSeqId", 9}}, false, false, network},
        {"thrown error", {}, true, false, network},
        {"local deletion failed",
         {{"success", true}, {"hiddenBeforeSeqId", 9}},
         false,
         true,
         QStringLiteral("清空本地聊天记录失败，请重试")},
    };
    // Stored once for all cases, which works because no failure may remove messages; a case that
    // did would also upset the ones after it.
    store({msg("m5", "c1", 5), msg("m7", "c1", 7)});
    for (const Case& c : cases) {
        serverAnswer = c.answer;
        serverThrows = c.serverThrows;
        deleteThrows = c.deleteThrows;
        toasts.clear();
        HistoryListener chat;
        ConversationDetailsState s(table, settings, history, server, toastSink);
        s.setConversation({{"id", "c1"}, {"unreadCount", 3}});
        s.setHistoryListener(&chat);
        EXPECT_FALSE(clear(s)) << c.what;
        EXPECT_EQ(toasts, (QStringList{c.toast})) << c.what;
        EXPECT_EQ(messageCount(), 2) << c.what;
        // This holds for the failed local deletion too: the server's 9 must not reach the row
        // while the messages are still there.
        EXPECT_EQ(column("cleared_before_seq_id").toLongLong(), 0) << c.what;
        EXPECT_EQ(column("unread_count").toLongLong(), 3) << c.what;
        EXPECT_TRUE(chat.cleared.isEmpty()) << c.what;
        EXPECT_EQ(s.conversation().value("unreadCount").toInt(), 3) << c.what;
        // The running flag has to drop after a failure, or the page would stay in its clearing
        // state.
        EXPECT_FALSE(s.clearing()) << c.what;
    }
}

TEST_F(DetailsStateTest, AClearEndsInTheStoreAfterThePageHasClosed) {
    store({msg("m5", "c1", 5)});
    serverAnswer = {{"success", true}, {"hiddenBeforeSeqId", 5}};
    HistoryListener chat;
    auto s = std::make_unique<ConversationDetailsState>(table, settings, history, server, toastSink);
    s->setConversation({{"id", "c1"}});
    s->setHistoryListener(&chat);
    s->clearHistory();
    s->clearHistory();  // a second tap while it runs does nothing
    // Destroys the state while the clear is under way. The work must therefore not depend on the
    // state object still existing.
    s.reset();
    // The signal's sender is gone, so the listener is the only sign of the end. The store is read
    // right after it, which requires the row and messages to be written before the listener is
    // told.
    ASSERT_TRUE(waitUntil([&] { return !chat.cleared.isEmpty(); }));
    EXPECT_EQ(column("cleared_before_seq_id").toLongLong(), 5);
    EXPECT_EQ(column("unread_count").toLongLong(), 0);
    EXPECT_EQ(messageCount(), 0);
    EXPECT_EQ(chat.cleared, (QStringList{"c1"}));  // the chat page is still open
    // The clear succeeded, but with the page closed no toast is shown.
    EXPECT_TRUE(toasts.isEmpty());
}

}  // namespace
}  // namespace qv::test

#include "conversation_details_state_test.moc"
