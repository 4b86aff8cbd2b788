/*
 * Runs the join request page against the local server, once as the group's creator, whose
 * decisions take effect, and once as a plain member, whose decisions are refused. The group and
 * its requests are put straight into hub before a client connects and the page starts. Answers
 * arrive asynchronously, so the tests poll with waitUntil and then compare the page's list with
 * the members hub holds.
 */
#include "features/groups/groups_fixture.h"

#include "features/groups/group_join_requests_page_state.h"

namespace qv {
namespace {

using test::waitUntil;

class GroupJoinRequestsTest : public test::GroupsFixture {};

QStringList requestNames(const GroupJoinRequestsPageState& page) {
    QStringList out;
    for (const QVariant& r : page.requests()) out.append(r.toMap().value("applicantName").toString());
    return out;
}

// Approve gives the success event and the list again, without the request;
// a reject the same.
TEST_F(GroupJoinRequestsTest, DecisionsAreConfirmedByTheServerAndTheListIsAskedForAgain) {
    const QString conv = hub->createGroup("申请群", {me.userId, bob.userId});
    hub->mutableGroup(conv)->joinMode = 2;
    const auto dave = makeAccount("dave");
    const QString carolRequest = hub->addJoinRequest(conv, carol.userId, "我是carol");
    const QString daveRequest = hub->addJoinRequest(conv, dave.userId, "");
    WsClient& mine = connectAs(me);
    test::GroupEventLog log(mine);
    GroupJoinRequestsPageState page(groups);
    page.start(conv);
    ASSERT_TRUE(waitUntil([&] { return page.requests().size() == 2; }));
    EXPECT_EQ(requestNames(page), (QStringList{"carol", "dave"}));
    EXPECT_EQ(page.requests()[1].toMap().value("message"), "");

    page.approve(carolRequest);
    ASSERT_TRUE(waitUntil([&] { return log.count("group_approve_join_success") == 1; }));
    ASSERT_TRUE(waitUntil([&] { return page.requests().size() == 1; }));
    EXPECT_EQ(requestNames(page), QStringList{"dave"});
    // One frame comes from start and one follows the approval, so the shorter list is a fresh
    // answer and not a local removal.
    EXPECT_EQ(realtime->framesOfType("get_join_requests").size(), 2);
    EXPECT_TRUE(hub->group(conv)->members.contains(carol.userId));

    page.reject(daveRequest);
    ASSERT_TRUE(waitUntil([&] { return page.empty(); }));
    EXPECT_FALSE(hub->group(conv)->members.contains(dave.userId));

    // Lists that are no list, or of another group, change nothing.
    page.onGroupEvent({{"type", "join_requests_response"}, {"data", "x"}});
    // This list is well formed, so only the foreign conversationId keeps its entry out.
    page.onGroupEvent({{"type", "join_requests_response"},
                       {"conversationId", "other"},
                       {"data", QVariantList{QVariantMap{{"requestId", "r"}}}}});
    EXPECT_TRUE(page.empty());
}

// A plain member is refused: no success event, the list stays.
TEST_F(GroupJoinRequestsTest, APlainMembersDecisionIsRefusedAndTheListStays) {
    const QString conv = hub->createGroup("申请群", {me.userId, bob.userId});
    const QString request = hub->addJoinRequest(conv, carol.userId, "hi");
    WsClient& bobClient = connectAs(bob);
    QList<QVariantMap> errors;
    QObject::connect(&bobClient, &WsClient::messageEvent, &bobClient, [&](const QVariantMap& e) {
        if (e.value("type") == "error") errors.append(e);
    });
    GroupJoinRequestsPageState page(groups);
    page.start(conv);
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 1; }));  // bob may not list them
    // The server refused bob the list, so the page has nothing to decide on until one is handed in
    // here. It has no conversationId and is still taken.
    page.onGroupEvent(
        {{"type", "join_requests_response"}, {"data", QVariantList{QVariantMap{{"requestId", request}}}}});
    page.approve(request);
    // The first error answered start; the second answers approve, so the checks below run after
    // the decision was refused.
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 2; }));
    EXPECT_EQ(page.requests().size(), 1);
    EXPECT_FALSE(hub->group(conv)->members.contains(carol.userId));
}

}  // namespace
}  // namespace qv
