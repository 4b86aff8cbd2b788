#include <gtest/gtest.h>

#include "app_fixture.h"

namespace qv {
namespace {

// The discover tab of the built client: its two feature cards and the four
// file rows, in the order the tab lists them.
class AppDiscoverTest : public test::DemoClientTest {};

TEST_F(AppDiscoverTest, TheTabShowsTheFeatureCardsAndTheFileRows) {
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(client->ask(QStringLiteral("click railTab2")), QStringLiteral("clicked"));
    ASSERT_TRUE(client->waitFor(QStringLiteral("discoverTab")));
    EXPECT_EQ(client->value(QStringLiteral("prop discoverMomentsCard title")), QStringLiteral("朋友圈"));
    EXPECT_EQ(client->value(QStringLiteral("prop discoverMomentsCard subtitle")), QStringLiteral("发布新动态～"));
    EXPECT_EQ(client->value(QStringLiteral("prop discoverMeetingsCard title")), QStringLiteral("会议"));
    EXPECT_EQ(client->value(QStringLiteral("prop discoverMeetingsCard subtitle")), QStringLiteral("发起会议"));
    // No new moments: no red dot.
    EXPECT_EQ(client->ask(QStringLiteral("find discoverMomentsCardDot")), QStringLiteral("missing"));
    const QStringList labels{QStringLiteral("我的文件"), QStringLiteral("会话文件"), QStringLiteral("好友文件"),
                             QStringLiteral("全部文件")};
    for (int i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(client->value(QStringLiteral("prop discoverFileRow%1 label").arg(i)), labels[i]);
    }
}

}  // namespace
}  // namespace qv
