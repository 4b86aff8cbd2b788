/*
 * Loads the empty conversation list's placeholder alone in a window and checks its title and its
 * hint word for word, so a change of either wording shows up here.
 */
#include <gtest/gtest.h>

#include "support/qml_host_fixture.h"

namespace qv::ui {
namespace {

const char* kEmptyStateHost = R"(
import QtQuick
import Quorvane.Conversations
Window {
    width: 480; height: 600; visible: true; color: "#FAFBFD"
    ConversationListEmptyState { anchors.centerIn: parent }
}
)";

class ConversationListEmptyStateTest : public qv::test::QmlHostTest {
protected:
    void SetUp() override { load(kEmptyStateHost); }
};

TEST_F(ConversationListEmptyStateTest, InvitesTheUserToAddFriends) {
    EXPECT_EQ(text("emptyTitle"), QStringLiteral("暂无消息"));
    EXPECT_EQ(text("emptyHint"), QStringLiteral("快去添加好友聊天吧"));
}

}  // namespace
}  // namespace qv::ui
