#include "im/api/database_friend_store.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

using DatabaseFriendStoreTest = WsFixture;

// A friend-list refresh holds the table it started with; once that store
// is gone, what it reads is empty and what it writes goes nowhere, instead
// of reaching a store that no longer exists.
TEST_F(DatabaseFriendStoreTest, AStoreThatIsGoneReadsNothingAndKeepsNothing) {
    signIn(makeAccount("alice"), false);
    DatabaseFriendStore held(*databases.back());
    clients.clear();
    databases.clear();

    EXPECT_TRUE(runTask(held.getFriends()).isEmpty());
    EXPECT_FALSE(
        runTask(held.replaceFriends({QVariantMap{{"userId", "7"}}}, []() -> QCoro::Task<bool> { co_return true; })));
    runTask(held.deleteFriends({"7"}));
}

}  // namespace
}  // namespace qv::test
