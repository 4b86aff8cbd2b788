/*
 * Runs AsrService against the local test server and checks what reaches the server, the transcript
 * store and the console. A transcription is looked up by message id in the store first, and only a
 * miss sends a request whose text is then stored. The fixture signs a fresh account in for this,
 * and the tests steer the server's answers through its media store and its control object.
 */
#include <gtest/gtest.h>

#include "account_store.h"
#include "core/net/net_fixture.h"
#include "media/asr_service.h"
#include "media_store.h"
#include "server_control.h"

namespace qv {
namespace {

using test::runTask;

class AsrServiceTest : public test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        server::UserRecord user;
        server().server().accounts().createUser("asr", "pw-123456", "asr", {}, 0, {}, &user);
        const QString token = server().server().accounts().createSession(user.id, {"dev", "dev", "windows", "1.0+1"});
        api = makeClient(std::make_shared<test::FakeStoredToken>(token));
        api->setToken(token);
        store.clearForTests();
    }
    void TearDown() override {
        // Members die only after TearDown has returned, so the client is released by hand here,
        // before the base fixture is taken down.
        api.reset();
        NetTest::TearDown();
    }
    // Counts what arrived at the server, so a call answered from the store adds nothing.
    int requests() { return static_cast<int>(server().control().receivedFor("/appserver/api/asr/transcribe").size()); }

    std::unique_ptr<ApiClient> api;
    TranscriptStore store;
};

TEST_F(AsrServiceTest, TranscribesOnceAndKeepsTheTextOutOfTheLogs) {
    const QString url = "https://h/v/a.m4a?Signature=sig-secret";
    server().server().media().setTranscript(url, "你好，明天见");
    AsrService asr(&api->http(), &store);
    int changes = 0;
    QObject::connect(&store, &TranscriptStore::transcriptsChanged, [&] { ++changes; });
    EXPECT_EQ(runTask(asr.transcribeText(url, "m1")), "你好，明天见");
    // The same message id again: the text comes from the store, so the request count and the
    // change count below both stay at 1.
    EXPECT_EQ(runTask(asr.transcribeText(url, "m1")), "你好，明天见");
    EXPECT_EQ(requests(), 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.transcripts().value("m1"), "你好，明天见");
    // An empty result is stored as the fixed text.
    EXPECT_EQ(runTask(asr.transcribeText("https://h/v/silent.m4a", "m2")), AsrService::kNothingHeard);
    // A fragment of the text is enough to fail, and so is the URL's query: the log may show the
    // address only up to the question mark.
    for (const QString& line : consoleLines()) {
        EXPECT_FALSE(line.contains("明天见")) << line.toStdString();
        EXPECT_FALSE(line.contains("sig-secret")) << line.toStdString();
    }
    EXPECT_TRUE(consoleHas("[ASR] requesting transcribe, url=https://h/v/a.m4a"));
}

TEST_F(AsrServiceTest, FailuresStoreNothing) {
    AsrService asr(&api->http(), &store);
    // HTTP 200 with success false still counts as a failure. The answer is used up by one request,
    // so the next one meets the 500 below and the third gets the server's ordinary answer.
    server().server().control().addScript({"POST",
                                           "/appserver/api/asr/transcribe",
                                           200,
                                           {{"Content-Type", "application/json"}},
                                           R"({"success":false})",
                                           1});
    EXPECT_EQ(runTask(asr.transcribeText("https://h/v/a.m4a", "m3")), std::nullopt);
    server::FaultRule rule;
    rule.pathPrefix = "/appserver/api/asr";
    rule.refuseStatus = 500;
    rule.times = 1;
    server().server().control().addFault(rule);
    EXPECT_EQ(runTask(asr.transcribeText("https://h/v/a.m4a", "m3")), std::nullopt);
    EXPECT_TRUE(consoleHas("[ASR] request error: "));
    // Neither failure may leave an entry under m3, or the next call would be answered from the
    // store instead of asking again.
    EXPECT_TRUE(store.transcripts().isEmpty());
    // The next request is made again and succeeds.
    EXPECT_EQ(runTask(asr.transcribeText("https://h/v/a.m4a", "m3")), AsrService::kNothingHeard);
}

}  // namespace
}  // namespace qv
