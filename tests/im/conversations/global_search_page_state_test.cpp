/*
 * Drives the state of the global search page through typing, answers and row activation, first
 * over a fake search and then over a real store. A manual clock stands in for time, so a search
 * starts when the test advances the clock past the debounce time. With the fake, a gate holds each
 * answer back until the test names its keyword, which lets answers arrive in a chosen order.
 * Answers come through coroutines, so tests wait on searchesFinished() or tasksInFlight() before
 * they look at the page. The last test checks the text helpers for highlights, previews and time
 * labels without a page.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorosignal.h>

#include "core/base/clock.h"
#include "data/db/db_test_support.h"
#include "im/api/database_conversation_store.h"
#include "im/conversations/global_search_page_state.h"
#include "im/conversations/search_text.h"
#include "support/fake_local_search.h"

namespace qv {
namespace {

// Answers of a fake search, released by the test one keyword at a time.
class SearchGate : public QObject {
    Q_OBJECT
public:
    // A signal is not stored. A keyword released before its search is waiting on the gate is lost,
    // so the clock must have started that search first.
    void release(const QString& keyword) { Q_EMIT released(keyword); }
Q_SIGNALS:
    void released(const QString& keyword);
};

// The id and the names are all the keyword, so the contact on the page tells which search put it
// there.
SearchResultMaps oneContact(const QString& userId) {
    SearchResultMaps r;
    r.contacts.append(QVariantMap{{"userId", userId}, {"displayName", userId}, {"username", userId}});
    return r;
}

class GlobalSearchFakeTest : public ::testing::Test {
protected:
    GlobalSearchFakeTest() : scoped(&clock) {
        search->answer = [this](QString keyword) -> QCoro::Task<SearchResultMaps> {
            // This lambda is not a coroutine, so the exception leaves the call itself, before a
            // task exists.
            if (failing) throw std::runtime_error("store closed");
            return answer(this, keyword);
        };
        search->count = []() -> QCoro::Task<qint64> { throw DbStateError("no user"); };
    }
    // Static, with its inputs as parameters, because parameters are copied into the coroutine
    // frame and stay valid after the lambda that made the call has returned.
    static QCoro::Task<SearchResultMaps> answer(GlobalSearchFakeTest* self, QString keyword) {
        if (self->gated) {
            // One release wakes each waiting answer. With "a" and "ab" both waiting, releasing
            // "ab" also resumes "a", which must go back to waiting for its own keyword.
            while (true) {
                const QString released = co_await qCoro(&self->gate, &SearchGate::released);
                if (released == keyword) break;
            }
        }
        co_return oneContact(keyword);
    }
    QStringList contactIds(const GlobalSearchPageState& s) const {
        QStringList out;
        for (const QVariant& c : s.contactHits()) out << c.toMap().value("userId").toString();
        return out;
    }

    ManualClock clock;
    // Declared after clock, whose address it takes, so it is also destroyed before the clock.
    ScopedClock scoped;
    SearchGate gate;
    bool gated = false;
    bool failing = false;
    std::shared_ptr<test::FakeLocalSearch> search = std::make_shared<test::FakeLocalSearch>();
    // A reference into the fake, so search has to be declared, and thereby initialised, first.
    QStringList& searched = search->searched;
};

TEST_F(GlobalSearchFakeTest, OnlyTheLastKeywordOfABurstIsSearchedAndABlankFieldSearchesNothing) {
    GlobalSearchPageState state(search, {});
    state.onQueryChanged("a");
    clock.advance(200);
    // This keystroke at 200 ms restarts the wait of 350 ms. The search is due at 550 and not at
    // 350: after 349 more nothing has been sent, and one more millisecond sends "ab". The view
    // says "searching" from the keystroke on, before a search has gone out.
    state.onQueryChanged("ab");
    EXPECT_EQ(state.view(), "searching");
    clock.advance(349);
    EXPECT_TRUE(searched.isEmpty());
    clock.advance(1);
    EXPECT_EQ(searched, (QStringList{"ab"}));
    ASSERT_TRUE(test::waitUntil([&] { return state.view() == "results"; }));
    EXPECT_EQ(contactIds(state), (QStringList{"ab"}));

    // Typed and cleared within the bound: no search, the idle view.
    state.onQueryChanged("abc");
    clock.advance(100);
    // Clearing the field cancels the waiting search for "abc" and also removes the hits of "ab" at
    // once, without an answer to wait for.
    state.onQueryChanged("");
    clock.advance(1000);
    EXPECT_EQ(searched, (QStringList{"ab"}));
    EXPECT_EQ(state.view(), "idle");
    EXPECT_TRUE(state.contactHits().isEmpty());
    EXPECT_EQ(state.results()->count(), 0);

    state.onQueryChanged("   ");
    clock.advance(1000);
    EXPECT_EQ(state.query(), "");
    EXPECT_EQ(state.view(), "idle");
    EXPECT_EQ(searched, (QStringList{"ab"}));
}

TEST_F(GlobalSearchFakeTest, AnAnswerForAnOlderKeywordIsDropped) {
    gated = true;
    GlobalSearchPageState state(search, {});
    state.onQueryChanged("a");
    clock.advance(GlobalSearchPageState::kDebounceMs);
    state.onQueryChanged("ab");
    clock.advance(GlobalSearchPageState::kDebounceMs);
    ASSERT_EQ(searched, (QStringList{"a", "ab"}));

    gate.release("ab");
    // searchesFinished() counts dropped answers too. That gives the test something to wait for
    // when a late answer leaves the page unchanged.
    ASSERT_TRUE(test::waitUntil([&] { return state.searchesFinished() == 1; }));
    EXPECT_EQ(contactIds(state), (QStringList{"ab"}));
    gate.release("a");  // late: the page shows "ab" and stays so
    ASSERT_TRUE(test::waitUntil([&] { return state.searchesFinished() == 2; }));
    EXPECT_EQ(contactIds(state), (QStringList{"ab"}));
    EXPECT_FALSE(state.isSearching());

    // A stale answer while a newer search is pending leaves the indicator on.
    state.onQueryChanged("abc");
    clock.advance(GlobalSearchPageState::kDebounceMs);
    // "abcd" is typed but not yet sent when the answer for "abc" arrives. That answer is already
    // stale, so the keystroke and not the sending of the next search decides it. The hits of "ab"
    // stay until "abcd" is answered.
    state.onQueryChanged("abcd");
    gate.release("abc");
    ASSERT_TRUE(test::waitUntil([&] { return state.searchesFinished() == 3; }));
    EXPECT_TRUE(state.isSearching());
    EXPECT_EQ(contactIds(state), (QStringList{"ab"}));
    clock.advance(GlobalSearchPageState::kDebounceMs);
    gate.release("abcd");
    ASSERT_TRUE(test::waitUntil([&] { return state.searchesFinished() == 4; }));
    EXPECT_EQ(contactIds(state), (QStringList{"abcd"}));
}

TEST_F(GlobalSearchFakeTest, AFailedSearchKeepsThePreviousHitsAndAFailedCountKeepsZero) {
    GlobalSearchPageState state(search, {});
    state.start();
    ASSERT_TRUE(test::waitUntil([&] { return state.tasksInFlight() == 0; }));
    EXPECT_EQ(state.indexedCount(), 0);
    EXPECT_EQ(state.idleLine(), "请先打开聊天窗口加载消息");

    state.onQueryChanged("ok");
    clock.advance(GlobalSearchPageState::kDebounceMs);
    ASSERT_TRUE(test::waitUntil([&] { return state.searchesFinished() == 1; }));
    failing = true;
    state.onQueryChanged("broken");
    clock.advance(GlobalSearchPageState::kDebounceMs);
    // A failed search counts as finished and turns the indicator off, but it does not clear the
    // list.
    ASSERT_TRUE(test::waitUntil([&] { return state.searchesFinished() == 2; }));
    EXPECT_FALSE(state.isSearching());
    EXPECT_EQ(contactIds(state), (QStringList{"ok"}));
    EXPECT_EQ(state.view(), "results");
}

TEST_F(GlobalSearchFakeTest, APageClosedDuringASearchIsLeftAlone) {
    gated = true;
    auto state = std::make_unique<GlobalSearchPageState>(search, nullptr);
    state->onQueryChanged("a");
    clock.advance(GlobalSearchPageState::kDebounceMs);
    // Destroys the page while its search is suspended at the gate. The gate and the fake belong to
    // the fixture and outlive it, so the release below still resumes the answer.
    state.reset();
    gate.release("a");  // resumes into a page that is gone
    QCoreApplication::processEvents();
    EXPECT_EQ(searched, (QStringList{"a"}));
}

// The page over a real store: a friend with a conversation, a friend
// without one, a group and messages.
class GlobalSearchStoreTest : public test::DbTest {
protected:
    GlobalSearchStoreTest() : scoped(&clock) {}
    void SetUp() override {
        openAs();

        run(db->groupFriends().replaceFriends(
            {QVariantMap{{"userId", "zs"}, {"displayName", "张三"}, {"username", "zhang3"}, {"avatarUrl", "zav"}},
             QVariantMap{{"userId", "zw"}, {"displayName", "张五"}, {"username", "zhangwu"}}},
            GroupFriendDao::StillCurrentTest([] { return true; })));
        raw().execute(
            "INSERT INTO conversations (id, type, peer_user_id, peer_user_name, peer_user_avatar, peer_remark, "
            "group_name, draft, last_message_time) VALUES "
            "('d-zs', 0, 'zs', '张三', 'zav', NULL, NULL, 'draft text', 30), "
            "('g1', 1, NULL, NULL, NULL, NULL, '张家群', NULL, 10)");
        QVariantMap m = test::msg("m1", "d-zs", 42, "见面<b>张</b>\n明天", clock.nowMs() - 1000, "zs");
        run(db->messages().upsertMessage(m));
    }
    // The key prefix tells the kind of row: h: a section header, c:conv: a contact through a
    // conversation, c:user: a friend without one, g: a group, m: a message.
    QStringList rowKeys(GlobalSearchPageState& s) {
        QStringList out;
        for (const QVariantMap& r : s.results()->rows()) out << r.value("key").toString();
        return out;
    }
    // Gives -1 when the page has no such row.
    int rowOf(GlobalSearchPageState& s, const QString& key) { return static_cast<int>(rowKeys(s).indexOf(key)); }
    // The conversations table of the store: a peer's row and a message's.
    std::shared_ptr<ConversationStore> storeConversations() { return std::make_shared<DatabaseConversationStore>(*db); }

    ManualClock clock;
    ScopedClock scoped;
};

TEST_F(GlobalSearchStoreTest, HitsFillTheSectionsAndOpenTheirConversations) {
    GlobalSearchPageState state(std::make_shared<SearchService>(std::make_shared<StoreSearchIndex>(*db)),
                                storeConversations());
    state.start();
    ASSERT_TRUE(test::waitUntil([&] { return state.tasksInFlight() == 0; }));
    EXPECT_EQ(state.idleLine(), "已索引 1 条消息，输入关键词搜索");

    state.onQueryChanged(" 张 ");
    clock.advance(GlobalSearchPageState::kDebounceMs);
    ASSERT_TRUE(test::waitUntil([&] { return state.searchesFinished() == 1; }));
    // 张三 has a conversation: the search lists him through it, and the page
    // keeps him among the contacts.
    EXPECT_EQ(rowKeys(state),
              (QStringList{"h:contacts", "c:conv:d-zs", "c:user:zw", "h:groups", "g:g1", "h:messages", "m:m1"}));
    const QList<QVariantMap>& rows = state.results()->rows();
    // The number counts the hits of the section: one contact through a conversation and one
    // friend, without the header row.
    EXPECT_EQ(rows[0].value("title").toString(), "联系人 · 2");
    EXPECT_EQ(rows[1].value("title").toString(), "张三");
    EXPECT_EQ(rows[1].value("avatar").toString(), "zav");
    // The keyword does not occur in the Latin username, so the subtitle carries no highlight,
    // while the name below has its first character marked.
    EXPECT_EQ(rows[2].value("subtitleMarkup").toString(), "@zhangwu");
    EXPECT_EQ(rows[2].value("titleMarkup").toString(), "<b><font color=\"#7170FD\">张</font></b>五");
    EXPECT_EQ(rows[3].value("title").toString(), "群聊 · 1");
    EXPECT_EQ(rows[6].value("title").toString(), "张三");
    // What the sender wrote stays text: escaped, the line break kept.
    EXPECT_EQ(rows[6].value("previewMarkup").toString(),
              "见面&lt;b&gt;<b><font color=\"#7170FD\">张</font></b>&lt;/b&gt;<br>明天");

    QList<QVariantList> opened;
    // Records each request as a pair: index 0 is the chat map, index 1 the message to jump to,
    // which is null unless a message was activated.
    QObject::connect(&state, &GlobalSearchPageState::openChatRequested,
                     [&](const QVariantMap& chat, const QVariant& jump) {
                         opened.append({chat, jump});
                     });
    state.activate(rowOf(state, "c:conv:d-zs"));
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened[0][0].toMap().value("id").toString(), "d-zs");
    EXPECT_EQ(opened[0][0].toMap().value("name").toString(), "张三");
    EXPECT_TRUE(opened[0][1].isNull());

    // A friend without a local conversation cannot be opened.
    state.activate(rowOf(state, "c:user:zw"));
    ASSERT_TRUE(test::waitUntil([&] { return state.tasksInFlight() == 0; }));
    EXPECT_EQ(opened.size(), 1);

    state.activate(rowOf(state, "g:g1"));
    // No wait is needed here: a group opens within activate(), unlike the contact and message
    // rows, which the test waits for.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1][0].toMap().value("name").toString(), "张家群");
    EXPECT_EQ(opened[1][0].toMap().value("type").toInt(), 1);

    // A message opens its conversation at the message, with the stored row.
    state.activate(rowOf(state, "m:m1"));
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 3; }));
    const QVariantMap chat = opened[2][0].toMap();
    EXPECT_EQ(chat.value("conversationId").toString(), "d-zs");
    EXPECT_EQ(chat.value("draft").toString(), "draft text");
    // 42 is the sequence number SetUp gave the message.
    EXPECT_EQ(opened[2][1].toLongLong(), 42);

    state.activate(rowOf(state, "h:contacts"));  // a header does nothing
    ASSERT_TRUE(test::waitUntil([&] { return state.tasksInFlight() == 0; }));
    EXPECT_EQ(opened.size(), 3);

    // A friend found by pinyin alone is listed as well.
    state.onQueryChanged("zhangwu");
    clock.advance(GlobalSearchPageState::kDebounceMs);
    ASSERT_TRUE(test::waitUntil([&] { return state.searchesFinished() == 2; }));
    // A section without hits gets no header either.
    EXPECT_EQ(rowKeys(state), (QStringList{"h:contacts", "c:user:zw"}));

    // A message whose conversation is gone opens from the hit itself.
    run(db->conversations().deleteConversation("d-zs"));
    state.onQueryChanged("明天");
    clock.advance(GlobalSearchPageState::kDebounceMs);
    ASSERT_TRUE(test::waitUntil([&] { return state.searchesFinished() == 3; }));
    state.activate(rowOf(state, "m:m1"));
    ASSERT_TRUE(test::waitUntil([&] { return opened.size() == 4; }));
    EXPECT_EQ(opened[3][0].toMap().value("name").toString(), "未知用户");
    EXPECT_EQ(opened[3][0].toMap().value("type").toInt(), 0);

    state.onQueryChanged("nothing at all");
    clock.advance(GlobalSearchPageState::kDebounceMs);
    ASSERT_TRUE(test::waitUntil([&] { return state.searchesFinished() == 4; }));
    EXPECT_EQ(state.view(), "empty");
}

TEST(SearchTextTest, HighlightRunsPreviewsAndTimeLabels) {
    using R = HighlightRun;
    // Matching ignores case, but the runs keep the spelling of the text. A text that ends in a
    // match closes with an empty plain run. In the next check matches do not overlap: "aa" is
    // taken from "aaa" and the last "a" stays plain.
    EXPECT_EQ(highlightKeyword("xaby ab", "AB"),
              (QList<R>{{"x", false}, {"ab", true}, {"y ", false}, {"ab", true}, {"", false}}));
    EXPECT_EQ(highlightKeyword("aaa", "aa"), (QList<R>{{"aa", true}, {"a", false}}));
    EXPECT_EQ(highlightKeyword("text", ""), (QList<R>{{"text", false}}));
    // The text is split before it is escaped. Escaped first, "&" would become "&amp;" and the
    // match would mark just its first character.
    EXPECT_EQ(highlightMarkup(highlightKeyword("a&b", "&")), "a<b><font color=\"#7170FD\">&amp;</font></b>b");

    struct Case {
        int type;
        const char* content;
        const char* preview;
    };
    // The amount may be a number or a text, and the arrow is left out when the names are missing.
    // Content that is not a JSON object leaves the bare label. Plain text keeps its angle brackets
    // here, since escaping belongs to the markup step.
    const Case cases[] = {
        {10, R"({"amount":100,"senderName":"A","receiverName":"B"})", "[转账] 100 积分 A → B"},
        {10, R"({"amount":"100"})", "[转账] 100 积分"},
        {10, "not json", "[转账]"},
        {11, R"({"greeting":"恭喜发财"})", "[红包] 恭喜发财"},
        {11, "[]", "[红包]"},
        {12, R"({"title":"到账","detail":"5 积分"})", "[通知] 到账: 5 积分"},
        {12, R"({"title":"到账"})", "[通知] 到账"},
        {12, R"({})", "[钱包通知]"},
        {0, "plain <text>", "plain <text>"},
    };
    for (const Case& c : cases) {
        MessageSearchResult hit;
        hit.contentType = c.type;
        hit.content = QString::fromUtf8(c.content);
        EXPECT_EQ(searchPreviewText(hit), QString::fromUtf8(c.preview)) << c.content;
    }

    const QDateTime now(QDate(2026, 3, 10), QTime(15, 0));
    const qint64 nowMs = now.toMSecsSinceEpoch();
    EXPECT_EQ(searchTimeLabel(QDateTime(QDate(2026, 3, 10), QTime(9, 5)).toMSecsSinceEpoch(), nowMs), "09:05");
    // 23:59 is just 15 hours and a minute before now, but it lies on the previous calendar day,
    // and the day decides the label.
    EXPECT_EQ(searchTimeLabel(QDateTime(QDate(2026, 3, 9), QTime(23, 59)).toMSecsSinceEpoch(), nowMs), "昨天");
    EXPECT_EQ(searchTimeLabel(QDateTime(QDate(2026, 3, 7), QTime(8, 0)).toMSecsSinceEpoch(), nowMs), "3/7");
    // Time 0 stands for no time and gives an empty label.
    EXPECT_EQ(searchTimeLabel(0, nowMs), "");
    EXPECT_EQ(avatarLetterOf(" bob"), "B");
    EXPECT_EQ(avatarLetterOf(""), "?");
}

}  // namespace
}  // namespace qv

#include "global_search_page_state_test.moc"
