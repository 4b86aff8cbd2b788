/*
 * Sends the clear request to a scripted server and checks both the result and the console output.
 * Each table row scripts one answer for the direct call and an identical one for the on-connect
 * variant, so both meet the same status and body. The total of received requests is checked once
 * the rows are done.
 */
#include "core/net/voip_push_token.h"
#include "net_fixture.h"

namespace qv::test {
namespace {

using server::ScriptedAnswer;

class VoipPushTokenTest : public NetTest {
protected:
    void answer(int status, const QByteArray& body) {
        ScriptedAnswer a;
        a.method = "POST";
        a.path = QStringLiteral("/appserver/api/push/voip-token/clear");
        a.status = status;
        a.headers.append({"Content-Type", QByteArray("application/json")});
        a.body = body;
        a.times = 1;
        server().control().addScript(a);
    }
};

// Only a cleared token is reported; a refusal or a failed request is
// answered false and stays quiet.
TEST_F(VoipPushTokenTest, OutcomesAndTheirConsoleLines) {
    auto api = makeClient();
    storeToken(*api, QStringLiteral("tok"));
    struct Case {
        const char* name;
        int status;
        QByteArray body;
        bool cleared;
    };
    const Case cases[] = {
        {"success", 200, R"({"success":true})", true},
        {"refused", 200, R"({"success":false})", false},
        {"server error", 500, R"({"success":false,"message":"down"})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.status, c.body);
        EXPECT_EQ(runTask(clearVoipPushToken(api.get())), c.cleared);
        answer(c.status, c.body);
        // Taken after the direct call, so the difference below counts only what the on-connect
        // variant prints.
        const int before = consoleCount("[Push] VoIP token cleared on server");
        runTask(clearVoipPushTokenOnConnect(api.get()));
        EXPECT_EQ(consoleCount("[Push] VoIP token cleared on server") - before, c.cleared ? 1 : 0);
        EXPECT_FALSE(consoleHas("[Push] VoIP token clear error: "));
    }
    const auto received = server().control().receivedFor(QStringLiteral("/appserver/api/push/voip-token/clear"));
    // Three rows with two calls each; a skipped request or a retry after the 500 would change the
    // total.
    ASSERT_EQ(received.size(), 6);
    EXPECT_EQ(received.first().method, "POST");
}

}  // namespace
}  // namespace qv::test
