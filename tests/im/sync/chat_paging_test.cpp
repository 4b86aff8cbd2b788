#include <gtest/gtest.h>

#include <QVariantMap>

#include "im/sync/chat_paging.h"

namespace qv::test {
namespace {

QVariantList payloadsWithSeqs(const QList<qint64>& seqs) {
    QVariantList out;
    for (qint64 s : seqs) out.append(QVariantMap{{"seqId", s}});
    return out;
}

// A history answer settles the older page only when it is that page's: a
// gap fill's answer must not end the loading or decide that no older
// history exists.
TEST(ChatPagingStateTest, AHistoryAnswerIsTheOlderPagesOnlyWhenItCanBe) {
    using Request = ChatPaging::OlderPageRequest;
    struct Case {
        const char* name;
        std::optional<Request> asked;
        int gapFillsOwed;
        QList<qint64> answerSeqs;
        bool olderPage;
    };
    const QList<Case> cases{
        {"nothing asked", std::nullopt, 0, {5}, false},
        {"asked at open, whatever comes", Request{50, 60, true, 0}, 1, {70, 80}, true},
        {"the newest page", Request{std::nullopt, 100, false, 0}, 1, {}, true},
        {"all below the page's seq", Request{40, 30, false, 0}, 0, {39, 10}, true},
        {"one at or above it is a fill's", Request{40, 30, false, 0}, 0, {39, 40}, false},
        {"empty with no fill owed", Request{40, 30, false, 0}, 0, {}, true},
        {"empty while a fill is owed", Request{40, 30, false, 0}, 1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatPaging paging;
        paging.olderRequest = c.asked;
        paging.gapFetchesUnanswered = c.gapFillsOwed;
        EXPECT_EQ(paging.answersOlderPage(payloadsWithSeqs(c.answerSeqs)), c.olderPage);
    }
}

// Only an older page asked after the opening is given up with the
// connection; the opening's requests are answered by the next connection.
TEST(ChatPagingStateTest, ADroppedConnectionGivesUpOnlyTheLaterOlderPage) {
    ChatPaging later;
    later.loadingMore = true;
    later.gapFetchesUnanswered = 2;
    later.olderRequest = ChatPaging::OlderPageRequest{40, 30, false, 0};
    EXPECT_TRUE(later.forgetAnswersOfDroppedConnection());
    EXPECT_FALSE(later.loadingMore);
    EXPECT_FALSE(later.olderRequest);
    EXPECT_EQ(later.gapFetchesUnanswered, 0);

    ChatPaging atOpen;
    atOpen.loadingMore = true;
    atOpen.gapFetchesUnanswered = 1;
    atOpen.olderRequest = ChatPaging::OlderPageRequest{std::nullopt, 100, true, 0};
    EXPECT_FALSE(atOpen.forgetAnswersOfDroppedConnection());
    EXPECT_TRUE(atOpen.loadingMore);
    EXPECT_TRUE(atOpen.olderRequest);
    EXPECT_EQ(atOpen.gapFetchesUnanswered, 0);
}

}  // namespace
}  // namespace qv::test
