/*
 * Checks the life cycle of the single ChatSdk instance: access before initialize throws, a second
 * initialize replaces the first, and the endpoints reach an attached target each time. The current
 * base URL is covered as well. TearDown resets the instance after each test, so the guard test
 * finds none whatever ran before it.
 */
#include <gtest/gtest.h>

#include "core/sdk/chat_sdk.h"
#include "support/fake_endpoints_target.h"

namespace qv {
namespace {

class ChatSdkTest : public ::testing::Test {
protected:
    void TearDown() override { ChatSdk::resetForTests(); }
};

TEST_F(ChatSdkTest, GuardFailsWithTheExactTextBeforeInitialize) {
    EXPECT_FALSE(ChatSdk::isInitialized());
    try {
        ChatSdk::instance();
        FAIL() << "no state error";
    } catch (const ChatSdkStateError& e) {
        EXPECT_EQ(
            QString::fromUtf8(e.what()),
            QStringLiteral("ChatSdk 尚未初始化，请先调用 ChatSdk.initialize(SdkConfiguration(...)) 注入 apiBaseUrl"));
    }
}

TEST_F(ChatSdkTest, SecondInitializeReplacesTheInstanceAndReappliesEndpoints) {
    const auto target = std::make_shared<test::FakeEndpointsTarget>();
    // Starts as true so that the check after the first initialize also fails if the callback never
    // runs.
    bool guardDuringApply = true;
    target->during = [&] { guardDuringApply = ChatSdk::isInitialized(); };
    ChatSdk::attach(target);
    ChatSdk::initialize({ServerEndpoints{
        QStringLiteral("https://a.test/appserver"), QStringLiteral("https://oss/config/cdn.json"), {}}});
    EXPECT_FALSE(guardDuringApply);  // endpoints go out before the instance is stored
    ChatSdk& second = ChatSdk::initialize(
        {ServerEndpoints{QStringLiteral("https://b.test/appserver"), {}, {QStringLiteral("https://x")}}});
    EXPECT_EQ(&ChatSdk::instance(), &second);
    EXPECT_EQ(ChatSdk::instance().configuration().endpoints.apiBaseUrl, QStringLiteral("https://b.test/appserver"));
    // Both base URLs in call order show that the second initialize applies its endpoints again
    // instead of keeping the first ones.
    QStringList applied;
    for (const ServerEndpoints& e : target->applied) applied << e.apiBaseUrl;
    EXPECT_EQ(applied,
              (QStringList{QStringLiteral("https://a.test/appserver"), QStringLiteral("https://b.test/appserver")}));
    // The first configuration carried no extra addresses, so this list comes from the second.
    EXPECT_EQ(extraCdnConfigUrls(), QStringList{QStringLiteral("https://x")});
    EXPECT_EQ(ChatSdk::instance().configuration().appKey, QStringLiteral("quorvane"));
}

TEST_F(ChatSdkTest, BaseUrlStartsAtTheBuiltInDefault) {
    EXPECT_EQ(currentApiBaseUrl(), defaultApiBaseUrl());
    EXPECT_TRUE(currentApiBaseUrl().endsWith(QStringLiteral("/appserver")));
    setCurrentApiBaseUrl(QStringLiteral("https://node/appserver"));
    EXPECT_EQ(currentApiBaseUrl(), QStringLiteral("https://node/appserver"));
}

}  // namespace
}  // namespace qv
