/*
 * Renders the group info page in a real window and checks what a user sees and can do there. A
 * GroupInfoPageState is filled through start() and, in the first test, a member event, then handed
 * to a small QML host; the tests look items up by objectName in the live item tree. The state must
 * outlive the engine whose bindings read it, and the window must be exposed before clicks or
 * screenshots. ChatSdk is initialized first and reset last, once the page objects are gone.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QTest>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include "core/sdk/chat_sdk.h"
#include "features/groups/group_info_page_state.h"
#include "support/fake_group_channel.h"
#include "support/test_support.h"

namespace qv {
namespace {

// pageState is a required property, so it has to be passed through setInitialProperties before
// loadData; without it the Window cannot be created and rootObjects() stays empty. The fixed size
// gives the screenshots the same layout for each role.
const char* kGroupInfoHost = R"(
import QtQuick
import Quorvane.Groups
Window {
    id: win
    required property GroupInfoPageState pageState
    visible: true; width: 420; height: 860; color: "white"
    GroupInfoPage { anchors.fill: parent; pageState: win.pageState }
}
)";

// Searches depth first and returns the first match. A hidden item ends the search of its whole
// subtree, so nullptr means "not there or not visible", which lets the tests check visibility by a
// plain null comparison. A null start item also gives nullptr.
QQuickItem* groupFindItem(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = groupFindItem(child, name)) return found;
    }
    return nullptr;
}

// The page as the owner, an admin and a member see it, kept as artefacts.
TEST(GroupInfoViewTest, OwnerAdminAndMemberSeeTheirSections) {
    ChatSdk::initialize(SdkConfiguration{});
    struct Row {
        const char* role;
        int roleValue;
        bool manage;
        bool transfer;
        const char* leave;
    };
    // The role values are 2 for the owner, 1 for an admin and 0 for a plain member. An admin
    // manages the group but cannot transfer it, and the owner's button dissolves the group where
    // the others leave it.
    const Row rows[] = {{"owner", 2, true, true, "解散群聊"},
                        {"admin", 1, true, false, "退出群聊"},
                        {"member", 0, false, false, "退出群聊"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.role);
        GroupInfoPageState state(std::make_shared<test::FakeGroupChannel>());
        state.start({{"id", "g1"},
                     {"groupName", "周末爬山群"},
                     {"memberCount", 3},
                     {"joinMode", 2},
                     {"announcement", R"([{"id":"a1","content":"周六八点集合"}])"}},
                    "me");
        // The member list brings the roles. 张三 gets 0 when "me" is the owner and 2 otherwise, so
        // the list has exactly one owner in each row: for the admin row the values are me 1 and a
        // 2. 李四 comes without a role.
        state.onGroupEvent(
            {{"type", "group_members_response"},
             {"conversationId", "g1"},
             {"data",
              QVariantList{QVariantMap{{"userId", "me"}, {"displayName", "我"}, {"role", r.roleValue}},
                           QVariantMap{{"userId", "a"}, {"displayName", "张三"}, {"role", r.roleValue == 2 ? 0 : 2}},
                           QVariantMap{{"userId", "b"}, {"displayName", "李四"}, {"myNickname", "小李"}}}}});
        // Declared after the state, so it is destroyed before it, and the QML bindings never
        // outlive the object they read.
        QQmlApplicationEngine engine;
        engine.setInitialProperties({{"pageState", QVariant::fromValue(&state)}});
        engine.loadData(kGroupInfoHost);
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(test::waitUntil([&] { return window->isExposed(); }));
        QQuickItem* root = window->contentItem();
        EXPECT_EQ(groupFindItem(root, "groupManageCard") != nullptr, r.manage);
        EXPECT_EQ(groupFindItem(root, "transferOwnerRow") != nullptr, r.transfer);
        // In this mode the QR row follows the right to manage, so it shares the expectation of the
        // manage card: shown for owner and admin, absent for the member.
        EXPECT_EQ(groupFindItem(root, "groupQrRow") != nullptr, r.manage);  // join mode 2
        QQuickItem* leave = groupFindItem(root, "leaveButton");
        ASSERT_NE(leave, nullptr);
        EXPECT_EQ(leave->property("text").toString(), QString::fromUtf8(r.leave));
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        // The role is part of the file name, as in group_info_owner.png, so the three pictures do
        // not overwrite one another. A failed save fails the test but lets the other rows run.
        EXPECT_TRUE(window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) +
                                              QStringLiteral("/group_info_%1.png").arg(r.role)));
    }
    ChatSdk::resetForTests();
}

// The remark row opens the edit dialog pre-filled; its text goes to the
// page trimmed and without tags, and the row shows it. "查看全部" under
// the default add-friend mode is refused to a plain member.
TEST(GroupInfoViewTest, TheRemarkDialogEditsTheRemarkAndViewAllFollowsTheMode) {
    ChatSdk::initialize(SdkConfiguration{});
    {
        // The inner block ends the lives of the engine and then the state before
        // ChatSdk::resetForTests() runs.
        GroupInfoPageState state(std::make_shared<test::FakeGroupChannel>());
        state.start({{"id", "g1"}, {"groupName", "周末爬山群"}, {"groupRemark", "旧"}}, "me");
        int requested = 0;
        QObject::connect(&state, &GroupInfoPageState::membersPageRequested, &state, [&] { ++requested; });
        QQmlApplicationEngine engine;
        engine.setInitialProperties({{"pageState", QVariant::fromValue(&state)}});
        engine.loadData(kGroupInfoHost);
        ASSERT_EQ(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // An ASSERT inside a lambda returns from the lambda alone, so a missing item marks the
        // test failed while the lines after the click still run.
        auto click = [&](QQuickItem* item) {
            ASSERT_NE(item, nullptr);
            // Aim at the places the next frame shows (a dialog just opened
            // is laid out by then).
            QSignalSpy frame(window, &QQuickWindow::frameSwapped);
            // The spy is set up before the update is requested, so the frameSwapped signal of that
            // frame cannot be missed.
            window->update();
            ASSERT_TRUE(frame.wait(5000));
            QTest::mouseClick(window, Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };
        QQuickItem* root = window->contentItem();
        EXPECT_EQ(groupFindItem(root, "myNicknameRow")->property("text").toString(), "我在本群昵称  未设置");
        click(groupFindItem(root, "remarkRow"));
        QQuickItem* field = nullptr;
        // The condition also stores the item it finds, so field is ready to use once the wait
        // succeeds. The dialog's field may not be there right after the click.
        ASSERT_TRUE(test::waitUntil([&] { return (field = groupFindItem(root, "groupTextEditField")) != nullptr; }));
        EXPECT_EQ(field->property("text").toString(), "旧");
        // The old remark is cleared first; otherwise the committed text would be joined to "旧" and
        // the expected result would not hold.
        field->setProperty("text", QString());
        field->forceActiveFocus();
        QInputMethodEvent typed;
        // The text arrives as an input method commit, the way Chinese input does. Without the tags
        // it is " 登山队 ", and without the outer spaces "登山队".
        typed.setCommitString(QStringLiteral(" <b>登山</b>队 "));
        QCoreApplication::sendEvent(window->activeFocusItem(), &typed);
        click(groupFindItem(root, "groupTextEditOk"));
        EXPECT_EQ(state.remark(), "登山队");
        // The row shows its label, two spaces and the value, so both the new remark and the format
        // are checked here.
        ASSERT_TRUE(test::waitUntil(
            [&] { return groupFindItem(root, "remarkRow")->property("text").toString() == "群备注  登山队"; }));

        click(groupFindItem(root, "viewAllMembers"));
        EXPECT_EQ(requested, 0);
    }
    ChatSdk::resetForTests();
}

}  // namespace
}  // namespace qv
