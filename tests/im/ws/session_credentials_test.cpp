#include "im/ws/session_credentials.h"
#include "ws_test_support.h"

namespace qv::test {
namespace {

using SessionCredentialsTest = WsFixture;

// The sign-in goes out as the protected store's user when there is one, and
// the preference every other reader takes follows it.
TEST_F(SessionCredentialsTest, TheSignInTakesTheProtectedUserAndThePreferenceFollows) {
    const struct {
        const char* name;
        const char* stored;      // empty: none in protected storage
        const char* preference;  // empty: no preference
        const char* expected;
    } cases[] = {
        {"both agree", "7", "7", "7"},    {"the protected one wins", "7", "9", "7"},
        {"only protected", "7", "", "7"}, {"only the preference", "", "9", "9"},
        {"nobody", "", "", ""},
    };
    StoredSessionCredentials credentials;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecureStorage::instance().deleteUserId();
        PreferencesStore::backend().remove("userId");
        if (*c.stored) saveUserId(c.stored);
        if (*c.preference) PreferencesStore::backend().setString("userId", c.preference);

        EXPECT_EQ(runTask(credentials.signInUserId()), c.expected);
        EXPECT_EQ(credentials.userId(), c.expected);
    }
}

}  // namespace
}  // namespace qv::test
