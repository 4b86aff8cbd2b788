#include "im/api/hook_records.h"
#include "im/api/wire_sdk.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

class FriendStoreHooksTest : public WsFixture {
protected:
    void TearDown() override {
        clearHookRecordsForTests();
        WsFixture::TearDown();
    }
};

// A friend-list refresh holds the record it started with; once that store
// is gone, what it reads is empty and what it writes goes nowhere, instead
// of reaching a store that no longer exists.
TEST_F(FriendStoreHooksTest, AStoreThatIsGoneReadsNothingAndKeepsNothing) {
    WsClient& client = signIn(makeAccount("alice"), false);
    wireSdk(&client, databases.back().get());
    const FriendStoreHooks held = *FriendStoreHooks::slot();
    clients.clear();
    databases.clear();

    EXPECT_TRUE(runTask(held.getFriends()).isEmpty());
    EXPECT_FALSE(runTask(held.getConversationByPeer("7")).has_value());
    EXPECT_FALSE(
        runTask(held.replaceFriends({QVariantMap{{"userId", "7"}}}, []() -> QCoro::Task<bool> { co_return true; })));
    runTask(held.deleteFriends({"7"}));
    runTask(held.deleteConversationMessages("c"));
    runTask(held.deleteConversation("c"));
}

}  // namespace
}  // namespace qv::test
