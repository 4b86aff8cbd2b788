/*
 * Drives the friend requests page, the contacts tab and the report sheet through their state
 * objects, with no widgets, against the fixture's server and local database. Relations and
 * requests are arranged directly in the server's store, and a page action is then run to its end
 * with runTask. The checks compare the body the server received, what its store or the local table
 * holds afterwards, and the signals the state object emitted. Loads that begin with construction
 * run on their own, so loaded data may be read only after waitUntil.
 */
#include <QSignalSpy>

#include "features/contacts/contacts_fixture.h"
#include "features/contacts/contacts_tab_state.h"
#include "features/contacts/friend_facade.h"
#include "features/contacts/friend_requests_page_state.h"
#include "features/contacts/report_dialog_state.h"

namespace qv {
namespace {

using test::runTask;
using test::waitUntil;

class FriendScreensTest : public test::ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        bob = makeAccount(QStringLiteral("bob"));
        carol = makeAccount(QStringLiteral("carol"));
        signInMe();
    }
    // Puts a request to me straight into the server's store, so no page or API call takes part.
    // The id comes back through the out parameter and is 0 if none was written. EXPECT is used
    // because ASSERT needs a function returning void, so after a failure the caller still goes on
    // with that id.
    qint64 requestFrom(const test::WsAccount& from, const QString& message = QStringLiteral("hi")) {
        qint64 requestId = 0;
        EXPECT_EQ(friends().sendRequest(from.userId, me.userId, message, {}, {}, &requestId),
                  server::FriendStore::RequestResult::sent);
        return requestId;
    }
    test::WsAccount bob;
    test::WsAccount carol;
};

TEST_F(FriendScreensTest, AcceptRejectAndPermanentRejectReachTheServer) {
    const qint64 fromBob = requestFrom(bob);
    const qint64 fromCarol = requestFrom(carol);
    FriendRequestsPageState page(nullptr, nullptr, id(me));
    ASSERT_TRUE(waitUntil([&] { return !page.pendingLoading() && !page.historyLoading(); }));
    EXPECT_EQ(page.pending().size(), 2);
    QSignalSpy toasts(&page, &FriendRequestsPageState::toastRequested);

    runTask(page.acceptRequest(QString::number(fromBob)));
    EXPECT_EQ(lastBody("/api/friend/accept"), (QJsonObject{{"requestId", QString::number(fromBob)}}));
    EXPECT_TRUE(friends().areFriends(me.userId, bob.userId));
    EXPECT_EQ(localFriendIds(), QStringList{id(bob)});  // the accept refreshed the cache
    ASSERT_GE(toasts.size(), 1);
    EXPECT_EQ(toasts.first().at(0).toString(), QStringLiteral("已添加好友"));
    EXPECT_EQ(page.pending().size(), 1);

    runTask(page.rejectRequest(QString::number(fromCarol), true));
    EXPECT_EQ(lastBody("/api/friend/reject"),
              (QJsonObject{{"requestId", QString::number(fromCarol)}, {"permanent", true}}));
    // Refused for good: carol cannot ask again.
    EXPECT_EQ(friends().sendRequest(carol.userId, me.userId, {}, {}, {}, nullptr),
              server::FriendStore::RequestResult::refusedForever);
    // Bob is a friend by now and carol is barred, so showing that a plain rejection sends
    // permanent as false takes a third account.
    const test::WsAccount dave = makeAccount(QStringLiteral("dave"));
    const qint64 again = requestFrom(dave);
    runTask(page.rejectRequest(QString::number(again), false));
    EXPECT_EQ(lastBody("/api/friend/reject").value("permanent"), false);

    // A second answer to the same request fails with the server's message.
    toasts.clear();
    runTask(page.acceptRequest(QString::number(fromBob)));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.first().at(0).toString(), QStringLiteral("该请求已处理"));
}

TEST_F(FriendScreensTest, RequestRowsTellOwnRequestsByTheStoredUserIdBeforeTheUserInfo) {
    ASSERT_EQ(friends().sendRequest(me.userId, bob.userId, QStringLiteral("加我"), {}, {}, nullptr),
              server::FriendStore::RequestResult::sent);
    requestFrom(carol, QString());
    // No user info has arrived: the stored "userId" decides.
    FriendRequestsPageState page;
    // Read before the wait below, so the id has to be there without a finished load; otherwise my
    // own request could be drawn as an incoming one with buttons.
    EXPECT_EQ(page.currentUserId(), id(me));
    ASSERT_TRUE(waitUntil([&] { return !page.historyLoading(); }));
    const QVariantList rows = page.historyRows();
    ASSERT_EQ(rows.size(), 2);
    const QVariantMap incoming = rows.at(0).toMap();  // newest first
    const QVariantMap mine = rows.at(1).toMap();
    EXPECT_EQ(mine.value("isMine"), true);
    EXPECT_EQ(mine.value("subtitle").toString(), QStringLiteral("我的申请: 加我"));
    EXPECT_EQ(mine.value("statusKind").toString(), QStringLiteral("orange:等待验证"));
    EXPECT_EQ(incoming.value("isMine"), false);
    EXPECT_EQ(incoming.value("statusKind").toString(), QStringLiteral("buttons"));
    EXPECT_EQ(incoming.value("subtitle").toString(), QString());

    // The second request has sender 1 and current user 1, so it is an own request: the avatar is
    // seeded with toUserId 4, the other side, and status 5 reads 已被拒绝. In the first the sender is
    // 9, so the same status reads 已拒绝 and 9 seeds the avatar. With an empty current user, as in
    // the third, sender 1 does not count as me. A given avatar URL is used as it stands.
    const struct {
        QVariantMap request;
        QString user;
        QString name, chip, avatarEnd;
    } cases[] = {
        {{{"fromUserId", "9"}, {"status", 5}}, "1", "未知用户", "grey:已拒绝", "/seed/9/200"},
        {{{"fromUserId", "1"}, {"toUserId", "4"}, {"status", 5}}, "1", "未知用户", "grey:已被拒绝", "/seed/4/200"},
        {{{"fromUserId", "1"}, {"status", 3}, {"fromUserUsername", "u"}}, "", "u", "red:已永久拒绝", "/seed/1/200"},
        {{{"status", 1}, {"fromUserAvatarUrl", "https://a/b.png"}}, "1", "未知用户", "green:已添加", "https://a/b.png"},
    };
    for (const auto& c : cases) {
        const QVariantMap row = FriendRequestsPageState::rowFor(c.request, c.user);
        EXPECT_EQ(row.value("name").toString(), c.name);
        EXPECT_EQ(row.value("statusKind").toString(), c.chip);
        EXPECT_TRUE(row.value("avatar").toString().endsWith(c.avatarEnd))
            << row.value("avatar").toString().toStdString();
    }
}

TEST_F(FriendScreensTest, TheContactsTabShowsTheCacheThenTheServerAndCountsPendingRequests) {
    befriend(me, bob);
    requestFrom(carol);
    runTask(db().conversations().mergeConversationList(
        {QVariantMap{{"id", "d1"}, {"type", 0}, {"peerUserId", id(bob)}, {"peerRemark", "Zed"}}}));
    ContactsTabState tab(nullptr, nullptr, true, conversations().store);
    ASSERT_TRUE(waitUntil([&] { return !tab.loading() && tab.pendingRequestCount() == 1; }));
    ASSERT_EQ(tab.sections().size(), 1);
    EXPECT_EQ(tab.sections().first().first, QStringLiteral("Z"));  // filed by the remark
    EXPECT_EQ(tab.badge(), QStringLiteral("1"));

    // The debounced search: active at once, results 300 ms later.
    tab.onSearchChanged(QStringLiteral("ze"));
    EXPECT_TRUE(tab.searchActive());
    EXPECT_FALSE(tab.showingResults());
    // Moves the test clock by exactly the debounce time, so the pending search runs without a real
    // delay. The text ze matches the remark Zed regardless of case; the name bob would not match.
    clock.advance(ContactsTabState::kSearchDebounceMs);
    EXPECT_EQ(tab.searchResults().size(), 1);

    // A failed load with an empty cache ends loading with no sections.
    runTask(db().groupFriends().replaceFriends({}, GroupFriendDao::StillCurrentTest([] { return true; })));
    fault("/api/friend/list", 500);
    ContactsTabState empty;
    ASSERT_TRUE(waitUntil([&] { return !empty.loading(); }));
    EXPECT_TRUE(empty.sections().isEmpty());
}

TEST_F(FriendScreensTest, AReportSendsTheLabelAndTellsTheAnswerTruthfully) {
    ReportDialogState sheet;
    sheet.setTargetId(id(bob));
    QSignalSpy toasts(&sheet, &ReportDialogState::toastRequested);
    QSignalSpy closed(&sheet, &ReportDialogState::closeRequested);

    runTask(sheet.submitReport(QStringLiteral("note")));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.takeFirst().at(0).toString(), QStringLiteral("请选择举报原因"));
    EXPECT_EQ(requestsTo("/api/report"), 0);

    sheet.selectReason(QStringLiteral("垃圾信息"));
    // Blank text is trimmed, so the three spaces reach the server as an empty description and do
    // not stop the report.
    runTask(sheet.submitReport(QStringLiteral("   ")));
    EXPECT_EQ(
        lastBody("/api/report"),
        (QJsonObject{{"targetId", id(bob)}, {"targetType", "USER"}, {"category", "垃圾信息"}, {"description", ""}}));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed.takeFirst().at(0), true);
    EXPECT_TRUE(toasts.isEmpty());
    EXPECT_EQ(friends().reportCount(), 1);

    const struct {
        int status;
        QByteArray body, contentType;
        QString toast;
    } failures[] = {
        {200, R"({"success":false})", "application/json", "提交失败，请稍后重试"},
        // The body is for the log; "plain words" is no text for users.
        {200, "plain words", "text/plain", "无效的举报响应"},
        {400, R"({"success":false,"message":"举报过于频繁"})", "application/json", "举报过于频繁"},
        {502, "<html>", "text/html", "服务器错误 502"},
    };
    // The same sheet is used again: the reason picked above is still set, so the missing-reason
    // check does not stop these submissions. These failures close the sheet with false after one
    // toast, where success closed it with true and no toast.
    for (const auto& f : failures) {
        // Scripts from the previous round go first, or an earlier answer for the same path could
        // be served again. The scripted path is the whole one, with the /appserver prefix that
        // requestsTo and lastBody are called without.
        server->control().clearScripts();
        server::ScriptedAnswer answer;
        answer.method = "POST";
        answer.path = QStringLiteral("/appserver/api/report");
        answer.status = f.status;
        answer.headers = {{"Content-Type", f.contentType}};
        answer.body = f.body;
        server->control().addScript(answer);
        toasts.clear();
        closed.clear();
        runTask(sheet.submitReport(QString()));
        ASSERT_EQ(toasts.size(), 1);
        EXPECT_EQ(toasts.first().at(0).toString(), f.toast);
        ASSERT_EQ(closed.size(), 1);
        EXPECT_EQ(closed.first().at(0), false);
    }
    // The status code is read only from a number: the text 200 gives no value instead of being
    // converted.
    EXPECT_EQ(ReportResult::fromMap({{"success", true}, {"statusCode", "200"}}).statusCode, std::nullopt);
}

}  // namespace
}  // namespace qv
