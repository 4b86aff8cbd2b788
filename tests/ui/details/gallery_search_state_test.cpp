/*
 * Checks the media gallery and the message search of a conversation, both as page states and
 * through the text helpers they show. The gallery tests read a real database through a fake store
 * that records each page's cursor and can fail one page on demand. The search tests hold answers
 * back behind a signal, so the test decides the order in which they arrive. Time comes from a
 * manual clock, which has to be advanced for a delayed search to run, while asynchronous results
 * are awaited with waitUntil.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

#include <qcoro/qcorosignal.h>

#include "core/base/clock.h"
#include "details_store_fixture.h"
#include "im/api/database_message_store.h"
#include "support/fake_message_store.h"
#include "support/fake_toasts.h"
#include "support/qstring_printer.h"
#include "ui/details/media_gallery_state.h"
#include "ui/details/message_search_state.h"

namespace qv::test {
namespace {

using ui::ConversationMediaGalleryState;
using ui::ConversationMessageSearchState;

// Built in the machine's own time zone, so the month, day and hour expectations hold wherever the
// tests run.
qint64 localMs(int year, int month, int day, int hour = 12, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// Id and url both follow from seq: seq 5 gives id m5 and a url ending in 5.jpg. Type 1 is a
// picture and type 3 a video.
QVariantMap mediaMessage(qint64 seq, qint64 createdAt, int type = 1) {
    QVariantMap m = msg(QStringLiteral("m%1").arg(seq), QStringLiteral("c1"), seq,
                        QStringLiteral("{\"url\":\"https://cdn.example/%1.jpg\"}").arg(seq), createdAt);
    m.insert(QStringLiteral("contentType"), type);
    return m;
}

// The gallery and the search over a real store, on a clock that stands in
// the middle of January 2026.
class DetailsGallerySearchTest : public DetailsStoreTest {
protected:
    // The clock is declared before scoped, so it is built before its address is handed over and
    // destroyed after scoped is gone.
    DetailsGallerySearchTest() : clock(localMs(2026, 1, 20)), scoped(&clock) {}

    void SetUp() override {
        DetailsStoreTest::SetUp();
        ImDatabase* store = db.get();
        // The cursor is noted before the page can fail, so asked also lists failed requests;
        // "none" stands for a first page without a cursor. The exchange clears the flag as it
        // reads it, so one setting fails exactly one page.
        history->ofTypes = [this, store](QString id, std::optional<qint64> before, QList<int> types, int limit) {
            asked.append(before ? QString::number(*before) : QStringLiteral("none"));
            return pageOrFail(std::exchange(failNextPage, false), store, id, before, types, limit);
        };
        history->seqOf = [store](QString id, QString m) { return store->messages().getSeqIdOfMessage(id, m); };
    }
    // A coroutine that takes its arguments by value: they live in its own frame and stay valid
    // across the co_await. The throw happens inside that frame, so the caller meets it when
    // awaiting the task and not at the call.
    static QCoro::Task<QVariantList> pageOrFail(bool fail, ImDatabase* store, QString id, std::optional<qint64> before,
                                                QList<int> types, int limit) {
        if (fail) throw std::runtime_error("database is locked");
        auto read = store->messages().getMessagesByContentTypes(id, before, types, limit);
        co_return co_await std::move(read);
    }
    // Returns the month headers in display order and passes over the rows that hold media.
    QStringList labels(ConversationMediaGalleryState& s) {
        QStringList out;
        for (const QVariantMap& row : s.rows()->rows()) {
            if (row.value("kind") == "header") out << row.value("label").toString();
        }
        return out;
    }

    ManualClock clock;
    ScopedClock scoped;
    std::shared_ptr<FakeMessageStore> history = std::make_shared<FakeMessageStore>();
    std::shared_ptr<FakeToasts> toastSink = std::make_shared<FakeToasts>();
    QStringList asked;
    // Refers into the sink, so it must stay declared after toastSink.
    QStringList& toasts = toastSink->shown;
    bool failNextPage = false;
};

TEST_F(DetailsGallerySearchTest, SixtyOneMediaRowsComeAsPagesOfSixtyAndOneInMonthSections) {
    QVariantList rows;
    // Seqs 61..32 in January of this year, 31..1 in December of last year;
    // a text message between them is not media.
    for (qint64 seq = 1; seq <= 61; ++seq) {
        // Adding seq keeps the times in the same order as the seqs. Every tenth row is a video, so
        // 10, 20, 30, 40, 50 and 60 have type 3.
        rows.append(mediaMessage(seq, seq > 31 ? localMs(2026, 1, 2) + seq : localMs(2025, 12, 30) + seq,
                                 seq % 10 == 0 ? 3 : 1));
    }
    // Has the highest seq in the conversation; if texts got through, the first entry would be 100
    // and not 61.
    rows.append(msg("t100", "c1", 100, "hello", localMs(2026, 1, 3)));
    store(rows);

    ConversationMediaGalleryState s(history, toastSink);
    s.setConversationId("c1");
    EXPECT_TRUE(s.loading());
    EXPECT_FALSE(s.empty());  // nothing yet, but loading: the indicator only
    s.start();
    ASSERT_TRUE(waitUntil([&] { return !s.loading(); }));
    // Newest first, the first page holds seqs 61 down to 2. The cursor is therefore 2, and seq 1
    // is left for the next page.
    EXPECT_EQ(s.entryCount(), 60);
    EXPECT_TRUE(s.hasMore());
    EXPECT_EQ(s.beforeSeq(), std::optional<qint64>(2));
    EXPECT_EQ(s.entries().first().seqId, 61);
    EXPECT_EQ(labels(s), (QStringList{"1月", "2025年12月"}));
    const int rowsBefore = s.rows()->count();

    // A scroll that ends far from the end loads nothing; near it, the next page.
    s.onScrollEnd(100, 2000);
    EXPECT_EQ(asked, (QStringList{"none"}));
    // This stop is 150 short of the end and loads; the one before was 1900 short and did not.
    s.onScrollEnd(1850, 2000);
    ASSERT_TRUE(waitUntil([&] { return !s.loading(); }));
    EXPECT_EQ(asked, (QStringList{"none", "2"}));
    EXPECT_EQ(s.entryCount(), 61);
    EXPECT_FALSE(s.hasMore());
    EXPECT_EQ(s.beforeSeq(), std::optional<qint64>(1));
    // The added entry is seq 1 from December, so it joins the section already there instead of
    // opening a second header with the same label.
    EXPECT_EQ(labels(s), (QStringList{"1月", "2025年12月"}));
    // Equality is allowed, since the one new entry may not need a row of its own.
    EXPECT_GE(s.rows()->count(), rowsBefore);
    s.onScrollEnd(2000, 2000);
    EXPECT_EQ(asked.size(), 2);  // paging has ended

    // The viewer opens at the tapped picture; its "定位到聊天" finds the seq.
    EXPECT_EQ(s.viewerItems().size(), 61);
    // The argument is a position in the gallery and not a seq: seq 5 would stand at index 56,
    // counting down from 61 at index 0.
    EXPECT_EQ(s.viewerIndexOf(5), 5);
    EXPECT_TRUE(s.viewerItems().at(1).toMap().value("isVideo").toBool());  // seq 60
    QSignalSpy open(&s, &ConversationMediaGalleryState::openChatAtSeqRequested);
    s.openInChat("m33");
    ASSERT_TRUE(waitUntil([&] { return open.count() == 1; }));
    EXPECT_EQ(open.first().first().toLongLong(), 33);
    // Neither an unknown id nor an empty one has a seq to open. Waiting until no task is in flight
    // gives a wrong signal the time to show up before the count is checked.
    s.openInChat("nowhere");
    s.openInChat("");
    ASSERT_TRUE(waitUntil([&] { return s.tasksInFlight() == 0; }));
    EXPECT_EQ(open.count(), 1);
}

TEST_F(DetailsGallerySearchTest, AFailedPageEndsTheLoadingAndKeepsWhatIsShown) {
    QVariantList rows;
    for (qint64 seq = 1; seq <= 70; ++seq) rows.append(mediaMessage(seq, localMs(2026, 1, 5)));
    store(rows);
    ConversationMediaGalleryState s(history, toastSink);
    s.setConversationId("c1");
    s.start();
    ASSERT_TRUE(waitUntil([&] { return !s.loading(); }));
    // Set after the first page is back, so the failure hits the second one. That first page held
    // seqs 70 to 11, which leaves the cursor at 11.
    failNextPage = true;
    s.onScrollEnd(1000, 1000);
    ASSERT_TRUE(waitUntil([&] { return !s.loading(); }));
    EXPECT_EQ(s.entryCount(), 60);
    EXPECT_TRUE(s.hasMore());
    EXPECT_EQ(toasts, (QStringList{"图片与视频加载失败"}));
    // The next scroll to the end asks for the same page again.
    s.onScrollEnd(1000, 1000);
    ASSERT_TRUE(waitUntil([&] { return !s.loading(); }));
    // The cursor 11 appears twice because the failed page did not move it. The repeated request
    // brings the remaining ten entries.
    EXPECT_EQ(asked, (QStringList{"none", "11", "11"}));
    EXPECT_EQ(s.entryCount(), 70);

    // An empty conversation says so once its first page is back.
    ConversationMediaGalleryState none(history, toastSink);
    none.setConversationId("c2");
    none.start();
    ASSERT_TRUE(waitUntil([&] { return !none.loading(); }));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(none.hasMore());
}

TEST(DetailsGalleryEntries, RowsAreReadKeyByKeyAndRowsWithoutUrlAreSkipped) {
    struct Case {
        QString content;
        int type;
        QString url;  // empty: skipped
        QString thumbnail;
        QString mime;
    };
    // Covers the places a value may come from: the thumbnail under either of two keys, the mime at
    // the top level or inside "encrypted", and the url as the bare content when that is no JSON.
    // Content that yields no url gives no entry.
    const QList<Case> cases{
        {R"({"url":"https://a/1.jpg","thumbnailUrl":"https://a/t.jpg","mime":"image/jpeg"})", 1, "https://a/1.jpg",
         "https://a/t.jpg", "image/jpeg"},
        {R"({"url":"https://a/2.mp4","thumbnail":"https://a/t2.jpg"})", 3, "https://a/2.mp4", "https://a/t2.jpg", ""},
        {R"({"url":"https://a/3.jpg","encrypted":{"mime":"image/png","ext":"png"}})", 1, "https://a/3.jpg", "",
         "image/png"},
        // A wrong type stops the reading: what came before stays, mime goes.
        {R"({"url":"https://a/4.jpg","thumbnailUrl":"https://a/t4.jpg","encrypted":"x","mime":"image/gif"})", 1,
         "https://a/4.jpg", "https://a/t4.jpg", ""},
        {R"({"url":5})", 1, "", "", ""},
        {"https://a/raw.jpg", 1, "https://a/raw.jpg", "", ""},
        {"not json", 1, "", "", ""},
        {R"({"thumbnailUrl":"https://a/t.jpg"})", 1, "", "", ""},
    };
    for (const Case& c : cases) {
        const auto e = ui::mediaGalleryEntryFromRow(
            {{"id", "m1"}, {"content", c.content}, {"content_type", c.type}, {"seq_id", 4}, {"created_at", 9}});
        // An assertion and not an expectation, because the lines below dereference the entry
        // whenever the case expects one.
        ASSERT_EQ(e.has_value(), !c.url.isEmpty()) << c.content.toStdString();
        if (!e) continue;
        EXPECT_EQ(e->url, c.url);
        EXPECT_EQ(e->thumbnailUrl, c.thumbnail) << c.content.toStdString();
        EXPECT_EQ(e->mime, c.mime) << c.content.toStdString();
        EXPECT_EQ(e->isVideo(), c.type == 3);
    }
}

TEST(DetailsGalleryEntries, MonthLabelsNameTheYearOnlyBeforeThisOne) {
    const qint64 now = localMs(2026, 1, 20);
    // One minute after New Year and, in the next check, one minute before it: the calendar year
    // decides, not the distance to now.
    EXPECT_EQ(ui::galleryMonthLabel(localMs(2026, 1, 1, 0, 1), now), "1月");
    EXPECT_EQ(ui::galleryMonthLabel(localMs(2025, 12, 31, 23, 59), now), "2025年12月");
    // Later than now but in the same year, so no year is shown.
    EXPECT_EQ(ui::galleryMonthLabel(localMs(2026, 11, 3), now), "11月");
    // A time of 0 counts as no time and gives an empty label instead of January 1970.
    EXPECT_EQ(ui::galleryMonthLabel(0, now), "");
}

// Search answers released by the test one keyword at a time.
class DetailsSearchGate : public QObject {
    Q_OBJECT
public:
    // Reaches every search waiting at that moment; each compares the keyword with its own. Nothing
    // is stored, so a release sent before the search has started is lost.
    void release(const QString& keyword) { Q_EMIT released(keyword); }
Q_SIGNALS:
    // The class is declared in a .cpp file, so moc's output for it has to be included at the end
    // of this file.
    void released(const QString& keyword);
};

class DetailsSearchStateTest : public ::testing::Test {
protected:
    DetailsSearchStateTest() : clock(localMs(2026, 3, 10, 15)), scoped(&clock) {}
    std::shared_ptr<MessageStore> searchable() {
        auto d = std::make_shared<FakeMessageStore>();
        // The lambda captures the fixture and uses its gate, so a state built on this store must
        // end before the fixture does; the tests keep theirs as locals.
        d->search = [this](QString conversation, QString keyword, int limit) {
            searched << keyword;
            EXPECT_EQ(conversation, "c1");
            EXPECT_EQ(limit, 60);
            return answer(&gate, keyword);
        };
        return d;
    }
    // Several of these can be suspended at once. With "a" and "ab" waiting, releasing "ab" wakes
    // both; "a" finds another keyword and goes back to waiting. The id, "h-" plus the keyword,
    // tells which search a hit came from.
    static QCoro::Task<QVariantList> answer(DetailsSearchGate* gate, QString keyword) {
        while (true) {
            const QString released = co_await qCoro(gate, &DetailsSearchGate::released);
            if (released == keyword) break;
        }
        co_return QVariantList{QVariantMap{{"id", "h-" + keyword},
                                           {"content", "内容 " + keyword},
                                           {"seq_id", 8},
                                           {"created_at", localMs(2026, 3, 10, 9, 5)}}};
    }
    // Gives an empty string when there are no hits, so a check fails instead of reading past an
    // empty list.
    QString firstHit(ConversationMessageSearchState& s) { return s.hits().isEmpty() ? QString() : s.hits().first().id; }

    ManualClock clock;
    ScopedClock scoped;
    DetailsSearchGate gate;
    QStringList searched;
};

TEST_F(DetailsSearchStateTest, OnlyTheLastTextOfABurstIsSearchedAndSpacesSearchNothing) {
    ConversationMessageSearchState s(searchable());
    s.setConversationId("c1");
    EXPECT_EQ(s.view(), "hint");
    s.onQueryChanged("周");
    clock.advance(300);
    s.onQueryChanged("周末 ");
    // The second text came at 300 ms and restarted the wait. At 699 ms nothing has run, although
    // the first text would have been due at 400; one more millisecond completes the 400 ms since
    // the last change.
    clock.advance(399);
    EXPECT_TRUE(searched.isEmpty());
    clock.advance(1);
    EXPECT_EQ(searched, (QStringList{"周末 "}));  // as typed: the store trims
    EXPECT_EQ(s.view(), "searching");
    gate.release("周末 ");
    ASSERT_TRUE(waitUntil([&] { return s.view() == "results"; }));
    EXPECT_EQ(s.results()->count(), 1);

    // A query of spaces also removes the results of the search before it.
    s.onQueryChanged("   ");
    clock.advance(1000);
    EXPECT_EQ(searched.size(), 1);
    EXPECT_EQ(s.view(), "hint");
    EXPECT_EQ(s.results()->count(), 0);
}

TEST_F(DetailsSearchStateTest, AStaleAnswerNeverReplacesANewerOneAndClearingCancelsThePendingSearch) {
    ConversationMessageSearchState s(searchable());
    s.setConversationId("c1");
    s.onQueryChanged("a");
    clock.advance(400);
    s.onQueryChanged("ab");
    clock.advance(400);
    EXPECT_EQ(searched, (QStringList{"a", "ab"}));
    gate.release("ab");
    ASSERT_TRUE(waitUntil([&] { return s.view() == "results"; }));
    gate.release("a");  // the older search ends last
    // The old answer must have been handled before the check; otherwise the hit would be right
    // merely because "a" had not arrived yet.
    ASSERT_TRUE(waitUntil([&] { return s.tasksInFlight() == 0; }));
    EXPECT_EQ(firstHit(s), "h-ab");

    // Cleared while its timer waits: no search runs.
    s.onQueryChanged("abc");
    // Only 100 of the 400 ms have passed, so the timer is still pending when the query is cleared.
    clock.advance(100);
    s.clearQuery();
    clock.advance(1000);
    EXPECT_EQ(searched.size(), 2);
    EXPECT_EQ(s.view(), "hint");

    // Cleared while its search runs: the answer shows nothing.
    s.onQueryChanged("b");
    clock.advance(400);
    EXPECT_EQ(searched.last(), "b");
    s.clearQuery();
    gate.release("b");
    ASSERT_TRUE(waitUntil([&] { return s.tasksInFlight() == 0; }));
    EXPECT_EQ(s.view(), "hint");
    EXPECT_TRUE(s.hits().isEmpty());
    EXPECT_FALSE(s.hasSearched());
}

TEST(DetailsSearchText, HighlightsEveryPlaceInAnyCaseAndEscapesTheRest) {
    struct Case {
        QString content;
        QString keyword;
        QString markup;
    };
    const QString on = QStringLiteral("<font color=\"#1A6DFF\"><b>");
    const QString off = QStringLiteral("</b></font>");
    // Matches keep the letter case of the content, not of the keyword. They are taken from the
    // left without overlapping, so "aa" is marked once in "aaa". A keyword of spaces marks
    // nothing.
    const QList<Case> cases{
        {"Hello hello", "HELLO", on + "Hello" + off + " " + on + "hello" + off},
        {"aaa", "aa", on + "aa" + off + "a"},
        {"<b>x</b>", "x", "&lt;b&gt;" + on + "x" + off + "&lt;/b&gt;"},
        {"short", "longer than it", "short"},
        {"plain", "  ", "plain"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::buildHighlightedText(c.content, c.keyword), c.markup) << c.content.toStdString();
    }
}

TEST(DetailsSearchText, TimesShowTheDateOnlyBeforeToday) {
    const qint64 now = localMs(2026, 3, 10, 15);
    // Three forms: the time alone for today, month and day added earlier in the year, and the year
    // added before that.
    EXPECT_EQ(ui::formatSearchResultTime(localMs(2026, 3, 10, 9, 5), now), "09:05");
    EXPECT_EQ(ui::formatSearchResultTime(localMs(2026, 3, 3, 18, 30), now), "3月3日 18:30");
    EXPECT_EQ(ui::formatSearchResultTime(localMs(2025, 12, 31, 23, 59), now), "2025年12月31日 23:59");
}

TEST_F(DetailsGallerySearchTest, TheSearchFindsStoredTextsAndOpensTheChatAtTheHit) {
    // Two texts of c1 contain the keyword, one at the start and one inside. The picture's content
    // lacks it, and t3 has it but belongs to c2.
    QVariantList rows{msg("t1", "c1", 3, "周末一起吃饭吗？", localMs(2026, 1, 19, 8, 0)),
                      msg("t2", "c1", 4, "下周末再说", localMs(2026, 1, 20, 9, 0)),
                      mediaMessage(5, localMs(2026, 1, 20)), msg("t3", "c2", 6, "周末", localMs(2026, 1, 20))};
    store(rows);
    // The search reads the store through the application's own history.
    ConversationMessageSearchState s(std::make_shared<DatabaseMessageStore>(*db));
    s.setConversationId("c1");
    s.onQueryChanged("周末");
    clock.advance(400);
    ASSERT_TRUE(waitUntil([&] { return s.view() == "results"; }));
    ASSERT_EQ(s.hits().size(), 2);
    EXPECT_EQ(s.hits().at(0).id, "t2");  // newest first; other conversations not searched
    EXPECT_EQ(s.results()->get(0).value("corners").toString(), "first");
    EXPECT_EQ(s.results()->get(1).value("corners").toString(), "last");
    // The clock stands at noon on 20 January, so a hit from 9:00 that day shows the time alone.
    EXPECT_EQ(s.results()->get(0).value("meta").toString(), "09:00");
    QSignalSpy open(&s, &ConversationMessageSearchState::openChatAtSeqRequested);
    // Index 1 is the older hit, t1, with seq 3. The signal is expected during the call itself, so
    // there is no wait before counting.
    s.openResult(1);
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.first().first().toLongLong(), 3);
}

}  // namespace
}  // namespace qv::test

#include "gallery_search_state_test.moc"
