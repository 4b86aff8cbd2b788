/*
 * Runs the group pages in real QML windows against the fixture's hub, which plays the server. A
 * test sets up a group on the hub, signs in with connectAs, starts a page state and loads the page
 * over it. It then finds items by objectName, sends mouse and input events, and checks both what
 * the window shows and what the hub now holds. Since answers arrive asynchronously, most steps
 * wait for a condition before the next click. The last test loads the info page inside a navigator
 * instead, where the page gets its state without the test's help.
 */
#include "features/groups/groups_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

// Must come before the ZXing header: it makes the result's text a UTF-8 std::string, which the QR
// helper below passes to fromStdString.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include "features/groups/create_group_page_state.h"
#include "features/groups/group_announcements_page_state.h"
#include "features/groups/group_invite_landing_page_state.h"
#include "features/groups/group_join_requests_page_state.h"
#include "features/groups/group_members_page_state.h"
#include "features/groups/group_qr_code_page_state.h"
#include "im/api/hook_defaults.h"
#include "ui/groups/group_pages.h"
#include "ui/shell/app_toast.h"
#include "ui/shell/shell_controller.h"

namespace qv {
namespace {

using test::waitUntil;

// Searches depth first and skips hidden items together with everything below them, so nullptr
// means absent or not visible. The tests use this to check that something is not shown. A null
// start gives null, which lets findIn take a parent that was not found.
QQuickItem* viewsFind(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = viewsFind(child, name)) return found;
    }
    return nullptr;
}

QString viewsDecodeQr(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view points into gray's pixels without copying them, so gray has to live until the code
    // is read. The row length is passed because QImage pads each line to a multiple of four bytes:
    // a gray line of 421 pixels takes 424.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view);
    // An image without a readable code gives an empty string.
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// One group page in a window, over a state made by the test; the pages'
// popups need the window's overlay, so the host is a plain Window.
class GroupViewsTest : public test::GroupsFixture {
protected:
    // AppToast is one instance for the whole process, so a message left by an earlier test is
    // dismissed before this one reads it.
    void SetUp() override {
        test::GroupsFixture::SetUp();
        ui::AppToast::instance().setOverlayAvailable(true);
        ui::AppToast::instance().dismiss();
    }
    void TearDown() override {
        // The pages go before the states they show.
        engine.reset();
        // Runs while the base fixture is still up, as its own TearDown comes last.
        states.clear();
        ui::AppToast::instance().dismiss();
        ui::AppToast::instance().setOverlayAvailable(false);
        test::GroupsFixture::TearDown();
    }

    // The fixture owns the state until TearDown, so the reference outlives the block it was made
    // in. It also survives later calls: the vector moves its pointers when it grows, not the
    // objects behind them.
    template <class State>
    State& make() {
        states.push_back(std::make_unique<State>());
        return static_cast<State&>(*states.back());
    }

    // Loads the named page type into a new window and returns its content item, or nullptr if the
    // QML fails to load or the window is not exposed. A former engine is replaced together with
    // its window, so item pointers from an earlier page must not be used afterwards.
    QQuickItem* show(const QString& page, QObject* state, const QVariantMap& extra = {}) {
        QString props;
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            // Values are pasted in as QML source, so a string brings its own quotes: groupName
            // with '扫码群' becomes "; groupName: '扫码群'".
            props += QStringLiteral("; %1: %2").arg(it.key(), it.value().toString());
        }
        // One arg call fills the three places, so a percent sign inside a value is not taken for
        // another place. The chat handler is added just for the two pages named there, since QML
        // refuses to load a handler for a signal the type lacks.
        const QString host = QStringLiteral(R"(
import QtQuick
import Quorvane.Groups
Window {
    id: win
    required property var pageState
    property var chatArgs: null
    visible: true; width: 420; height: 760; color: "white"
    %1 {
        objectName: "page"; anchors.fill: parent; pageState: win.pageState%2
        %3
    }
}
)")
                                 .arg(page, props,
                                      page == "CreateGroupPage" || page == "GroupInviteLandingPage"
                                          ? "onChatRequested: function(args) { win.chatArgs = args }"
                                          : "");
        engine = std::make_unique<QQmlApplicationEngine>();
        // The window declares pageState as required, so it has to be set before loadData creates
        // the window.
        engine->setInitialProperties({{"pageState", QVariant::fromValue(state)}});
        engine->loadData(host.toUtf8());
        if (engine->rootObjects().size() != 1) return nullptr;
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        // Clicks, frames and grabbed images need a window that is really on screen.
        if (!window || !QTest::qWaitForWindowExposed(window)) return nullptr;
        return window->contentItem();
    }

    QQuickItem* find(const QString& name) const { return viewsFind(window->contentItem(), name); }
    QQuickItem* findIn(const QString& parent, const QString& name) const { return viewsFind(find(parent), name); }
    // The popups live in the window's overlay, outside the page.
    QQuickItem* waitFor(const QString& name) const {
        // Stays null if the wait runs out, so callers assert on the result or hand it to click,
        // which does.
        QQuickItem* found = nullptr;
        waitUntil([&] { return (found = find(name)) != nullptr; });
        return found;
    }

    // A popup just opened is laid out by the next frame: clicks aim at the
    // places the frame shows.
    void settle() const {
        // The spy is attached before the update is requested, so the frame that follows cannot be
        // missed.
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(frame.wait(5000));
    }

    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) const {
        // A failed assertion leaves only this helper; the test body goes on and fails at its next
        // check.
        ASSERT_NE(item, nullptr);
        settle();
        // Computed after the frame, because the layout may still move the item before it. Scene
        // coordinates are what mouseClick expects for a window.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, button, {}, centre.toPoint());
    }

    // Inserts at the cursor of the focused field and does not replace text already there.
    void type(const QString& field, const QString& text) const {
        QQuickItem* item = find(field);
        ASSERT_NE(item, nullptr);
        item->forceActiveFocus();
        // Committed as an input method would: text of any script, as typed.
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(item, &event);
    }

    // Saves a picture of the window for people to look at; nothing compares it. Only a failure to
    // save fails the test.
    void keep(const QString& name) const {
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        EXPECT_TRUE(window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR "/%1.png").arg(name)));
    }

    // Declared before the engine, so that even plain member destruction removes the pages first
    // and the states after them.
    std::vector<std::unique_ptr<QObject>> states;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Owned by the engine, so it is valid only while that engine lives.
    QQuickWindow* window = nullptr;
};

// The owner finds a member by pinyin initials, opens the row's sheet with
// the secondary button and kicks: the list comes back from the server
// without the member. The title counts everybody while the search filters.
TEST_F(GroupViewsTest, MembersPageSearchesByPinyinAndAKickFromTheSheetReloadsTheList) {
    const QString conv = hub->createGroup("成员群", {me.userId, bob.userId, carol.userId});
    // The initials of 张三 are "zs", the text typed below; bob's name does not match it.
    hub->mutableGroup(conv)->members[carol.userId].nickname = QStringLiteral("张三");
    connectAs(me);
    auto& state = make<GroupMembersPageState>();
    state.setConversationId(conv);
    state.setMyUserId(id(me));
    // The role is given by the test here, while the next test lets it arrive from the server.
    state.setIsOwner(true);
    state.setIsManager(true);
    state.start();
    ASSERT_NE(show("GroupMembersPage", &state), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("memberRow_" + id(carol)) != nullptr; }));
    EXPECT_EQ(find("pageTitle")->property("text").toString(), "群成员 (3)");
    keep("group_members_owner");

    type("memberSearchField", "zs");
    // The filter works after the typing, so the test waits for a row that must go before checking
    // the one that must stay.
    ASSERT_TRUE(waitUntil([&] { return find("memberRow_" + id(bob)) == nullptr; }));
    EXPECT_NE(find("memberRow_" + id(carol)), nullptr);
    EXPECT_EQ(find("pageTitle")->property("text").toString(), "群成员 (3)");

    click(find("memberRow_" + id(carol)), Qt::RightButton);
    ASSERT_NE(waitFor("memberAction_admin"), nullptr);
    EXPECT_EQ(find("memberAction_admin")->property("text").toString(), "设为管理员");
    EXPECT_EQ(find("memberAction_mute")->property("text").toString(), "禁言");
    EXPECT_EQ(find("memberAction_kick")->property("text").toString(), "踢出 张三");
    click(find("memberAction_kick"));
    // Two members remain, the owner and bob. The search for "zs" is still on and matches neither,
    // which is why the empty text follows although the group has members.
    ASSERT_TRUE(waitUntil([&] { return state.memberCount() == 2; }));
    EXPECT_FALSE(hub->group(conv)->members.contains(carol.userId));
    ASSERT_TRUE(waitUntil([&] { return find("membersEmptyText") != nullptr; }));
    EXPECT_EQ(find("membersEmptyText")->property("text").toString(), "暂无成员");

    // Nobody reaches the owner's row.
    click(find("memberSearchClear"));
    ASSERT_TRUE(waitUntil([&] { return find("memberRow_" + id(me)) != nullptr; }));
    click(find("memberRow_" + id(me)), Qt::RightButton);
    EXPECT_EQ(find("memberActionSheet"), nullptr);
}

// The inactive mode from the filter button: the threshold row, ticks,
// and the remove button with the confirmation that sends the removal.
TEST_F(GroupViewsTest, MembersPageRemovesTheTickedInactiveMembersAfterConfirmation) {
    const QString conv = hub->createGroup("成员群", {me.userId, bob.userId, carol.userId});
    hub->mutableGroup(conv)->members[bob.userId].lastActiveAt = 0;  // never spoke
    connectAs(me);
    auto& state = make<GroupMembersPageState>();
    state.setConversationId(conv);
    state.setMyUserId(id(me));
    state.start();
    ASSERT_NE(show("GroupMembersPage", &state), nullptr);
    // Role 2 is the owner. This test does not set it, so it waits for the server's list to bring
    // it before looking for the filter button.
    ASSERT_TRUE(waitUntil([&] { return state.memberCount() == 3 && state.myRole() == 2; }));
    click(waitFor("inactiveFilterButton"));
    ASSERT_NE(waitFor("inactiveRow"), nullptr);
    // The button belongs to a selection, and nothing is ticked yet.
    EXPECT_EQ(find("removeSelectedButton"), nullptr);
    // Only the plain member who never spoke is listed.
    ASSERT_TRUE(waitUntil([&] { return find("memberRow_" + id(bob)) != nullptr; }));
    EXPECT_EQ(find("memberRow_" + id(me)), nullptr);
    EXPECT_EQ(find("memberRow_" + id(carol)), nullptr);
    // In this mode a left click ticks the row, and the button's label counts the ticks.
    click(find("memberRow_" + id(bob)));
    ASSERT_NE(waitFor("removeSelectedButton"), nullptr);
    EXPECT_EQ(find("removeSelectedButton")->property("text").toString(), "移除 (1)");
    // This click only opens the question; the removal is sent by the confirmation below.
    click(find("removeSelectedButton"));
    ASSERT_NE(waitFor("confirmRemoveOk"), nullptr);
    keep("group_members_remove_confirm");
    click(find("confirmRemoveOk"));
    ASSERT_TRUE(waitUntil([&] { return !hub->group(conv)->members.contains(bob.userId); }));
    // The page leaves the inactive mode by itself once the removal is through, and the count falls
    // from three to two.
    ASSERT_TRUE(waitUntil([&] { return !state.inactiveMode() && state.memberCount() == 2; }));
    EXPECT_EQ(find("inactiveRow"), nullptr);
    EXPECT_TRUE(hub->group(conv)->members.contains(carol.userId));
}

// Approving from the card: the card stays until the server's new list
// arrives without it, then the empty text shows.
TEST_F(GroupViewsTest, JoinRequestsPageApprovesFromTheCardAndShowsTheServersNewList) {
    const QString conv = hub->createGroup("申请群", {me.userId, bob.userId});
    // Mode 2 is the one the info page calls "仅管理员".
    hub->mutableGroup(conv)->joinMode = 2;
    // The returned id is part of the card's objectName, which is how the card is found.
    const QString request = hub->addJoinRequest(conv, carol.userId, "我是carol");
    connectAs(me);
    auto& state = make<GroupJoinRequestsPageState>();
    state.start(conv);
    ASSERT_NE(show("GroupJoinRequestsPage", &state), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("joinRequest_" + request) != nullptr; }));
    EXPECT_NE(findIn("joinRequest_" + request, "joinRequestMessage"), nullptr);
    EXPECT_EQ(find("joinRequestsEmpty"), nullptr);
    keep("group_join_requests");
    // Looked up inside the card, because the button's name does not tell one request from another.
    click(findIn("joinRequest_" + request, "approveButton"));
    ASSERT_TRUE(waitUntil([&] { return find("joinRequestsEmpty") != nullptr; }));
    EXPECT_EQ(find("joinRequest_" + request), nullptr);
    EXPECT_TRUE(hub->group(conv)->members.contains(carol.userId));
}

// Name, a tick and "创建": the server founds the group with the ticked
// friend, and its answer hands the chat to the opener.
TEST_F(GroupViewsTest, CreateGroupPageSendsTheTickedFriendsAndHandsTheNewChatOn) {
    connectAs(me);
    auto& state = make<CreateGroupPageState>();
    // The two friends use different keys, userId with displayName and id with name. The label's
    // count of two shows that both forms are accepted.
    state.setFriends({QVariantMap{{"userId", id(bob)}, {"displayName", "bob"}},
                      QVariantMap{{"id", id(carol)}, {"name", "carol"}}});
    state.start();
    ASSERT_NE(show("CreateGroupPage", &state), nullptr);
    EXPECT_EQ(find("friendListLabel")->property("text").toString(), "选择成员 (2)");
    // The name is still empty, so the click brings a toast asking for it.
    click(find("createGroupButton"));
    EXPECT_EQ(ui::AppToast::instance().message(), "请输入群名称");

    type("groupNameField", "周末爬山群的名字有二十多个字长长长长长长长长长长");
    // The typed name is longer than the limit and is cut to 20 characters.
    EXPECT_EQ(state.groupName().size(), 20);
    click(find("friendRow_" + id(carol)));
    // The button counts the ticked friends, so its text shows that the click on the row has been
    // taken in.
    ASSERT_TRUE(waitUntil([&] { return find("createGroupButton")->property("text").toString() == "创建 (1)"; }));
    keep("group_create");
    click(find("createGroupButton"));
    // The host window's chatArgs is null until the page emits chatRequested, so a value here means
    // the chat was handed on.
    ASSERT_TRUE(waitUntil([&] { return window->property("chatArgs").isValid() &&
                                       !window->property("chatArgs").isNull(); }));
    const QVariantMap args = window->property("chatArgs").toMap();
    const QString conv = args.value("id").toString();
    ASSERT_FALSE(conv.isEmpty());
    // Type 1 is a group chat.
    EXPECT_EQ(args.value("type").toInt(), 1);
    ASSERT_NE(hub->group(conv), nullptr);
    EXPECT_TRUE(hub->group(conv)->members.contains(carol.userId));
    // Bob was offered as a friend but not ticked, so he must not be in the new group.
    EXPECT_FALSE(hub->group(conv)->members.contains(bob.userId));
    EXPECT_EQ(ui::AppToast::instance().message(), "群聊创建成功");
}

// A manager publishes through the dialog and the card comes back from the
// server; a plain member sees the card but neither add nor delete.
TEST_F(GroupViewsTest, AnnouncementsPagePublishesThroughTheDialogAndMembersOnlyRead) {
    const QString conv = hub->createGroup("公告群", {me.userId, bob.userId});
    connectAs(me);
    // Declared outside the block, because the member's page below is started with the announcement
    // the owner published.
    QString stored;
    {
        auto& state = make<GroupAnnouncementsPageState>();
        state.start({{"id", conv}, {"ownerId", id(me)}}, id(me));
        ASSERT_NE(show("GroupAnnouncementsPage", &state), nullptr);
        ASSERT_NE(find("announcementsEmpty"), nullptr);
        click(find("publishAnnouncementButton"));
        ASSERT_NE(waitFor("announcementEditor"), nullptr);
        type("announcementEditor", "<b>sat</b> 8:00");
        // The editor keeps the tags as typed characters instead of rendering them; on the card
        // they are gone and "sat 8:00" remains.
        EXPECT_EQ(find("announcementEditor")->property("text").toString(), "<b>sat</b> 8:00");
        click(find("publishOk"));
        ASSERT_TRUE(waitUntil([&] { return state.announcements().size() == 1; }));
        ASSERT_TRUE(waitUntil([&] { return find("announcementContent") != nullptr; }));
        EXPECT_EQ(find("announcementContent")->property("text").toString(), "sat 8:00");
        EXPECT_NE(find("deleteAnnouncementButton"), nullptr);
        keep("group_announcements_owner");
        stored = state.conversation().value("announcement").toString();
    }
    connectAs(bob);
    auto& member = make<GroupAnnouncementsPageState>();
    // Bob's id differs from ownerId, which makes him a plain member on this page.
    member.start({{"id", conv}, {"ownerId", id(me)}, {"announcement", stored}},
                 id(bob));
    ASSERT_NE(show("GroupAnnouncementsPage", &member), nullptr);
    // The card has to be there first: on a page still without content, missing buttons would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return find("announcementContent") != nullptr; }));
    EXPECT_EQ(find("publishAnnouncementButton"), nullptr);
    EXPECT_EQ(find("deleteAnnouncementButton"), nullptr);
}

// The code drawn on the page, read back from the window's pixels, is the
// invite link; a refused generation shows the server's message instead.
TEST_F(GroupViewsTest, QrCodePageDrawsACodeThatReadsBackAsTheInviteLink) {
    const QString conv = hub->createGroup("扫码群", {me.userId});
    // The code contains a slash, a plus and an equals sign, and the link read back must carry them
    // unchanged, not percent-encoded.
    hub->setInviteCode("k/+9=", conv);
    connectAs(me);
    auto& state = make<GroupQrCodePageState>();
    state.start(conv, "https://web.quorvane.example");
    ASSERT_NE(show("GroupQrCodePage", &state, {{"groupName", "'扫码群'"}}), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("groupQrCode") != nullptr; }));
    // The item can be visible before it has a code to draw, so this second wait keeps the grab
    // from catching it blank.
    ASSERT_TRUE(waitUntil([&] { return find("groupQrCode")->property("hasCode").toBool(); }));
    keep("group_qr_code");
    EXPECT_EQ(viewsDecodeQr(window->grabWindow()), "https://web.quorvane.example/invitegroup?=k/+9=");

    auto& refused = make<GroupQrCodePageState>();
    // No group with this id was created, so the server refuses.
    refused.start("grp_unknown", "https://web.quorvane.example");
    ASSERT_NE(show("GroupQrCodePage", &refused), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("qrErrorText") != nullptr; }));
    EXPECT_EQ(find("qrErrorText")->property("text").toString(), "你不在该群聊中");
    EXPECT_EQ(find("groupQrCode"), nullptr);
}

// A group already here offers its chat; the button hands it on.
TEST_F(GroupViewsTest, LandingPageOfAJoinedGroupOpensItsChat) {
    const QString conv = hub->createGroup("落地群", {me.userId, carol.userId});
    hub->setInviteCode("code1", conv);
    connectAs(carol);
    ConversationBriefsHook hook;
    // Makes the conversation list hold this group, which is how the page can tell that it is
    // already joined. The id is captured by value, so the hook does not refer to the test's
    // locals.
    hook.load = [conv] { return hook_defaults::value(QList<ConversationBrief>{{conv, 1, "落地群"}}); };
    ConversationBriefsHook::slot() = hook;
    auto& state = make<GroupInviteLandingPageState>();
    state.start("code1");
    ASSERT_NE(show("GroupInviteLandingPage", &state), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("landingContent") != nullptr; }));
    EXPECT_EQ(find("landingGroupName")->property("text").toString(), "落地群");
    EXPECT_EQ(find("landingInviterLine")->property("text").toString(), "me 邀请你加入该群聊");
    EXPECT_EQ(find("landingActionButton")->property("text").toString(), "已在群聊中，发消息");
    keep("group_invite_landing");
    click(find("landingActionButton"));
    // No separate null check is needed: before the signal chatArgs is null, its map is empty, and
    // an empty id never equals conv.
    ASSERT_TRUE(waitUntil([&] { return window->property("chatArgs").toMap().value("id").toString() == conv; }));
}

// The info page as an opener pushes it: its state made for it with the
// signed-in user's id, and "查看全部" pushing the member list, which loads
// from the server, on the navigator.
TEST_F(GroupViewsTest, TheInfoRoutePushesTheMemberListOnTheNavigator) {
    const QString conv = hub->createGroup("路由群", {me.userId, bob.userId});
    connectAs(me);
    const QString myId = id(me);
    // The test passes no state to the route, so the user's id has to come from this provider,
    // which is set before the QML is loaded.
    ui::GroupPages::setCurrentUserIdProvider([myId] { return myId; });
    // Built by hand because show() hosts a single page and has no navigator to push on.
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->setInitialProperties({{"conversation", QVariantMap{{"id", conv}, {"groupName", "路由群"}}}});
    engine->loadData(R"(
import QtQuick
import Quorvane.Shell
import Quorvane.Groups
Window {
    id: win
    required property var conversation
    visible: true; width: 420; height: 760; color: "white"
    AppNavigator {
        id: navigator
        anchors.fill: parent
        initialItem: GroupInfoRoute { conversation: win.conversation }
    }
    Component.onCompleted: ShellController.navigator = navigator
}
)");
    ASSERT_EQ(engine->rootObjects().size(), 1);
    // Stored in the fixture's member, since find, click and waitFor work on it.
    window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ui::ShellController::instance().setWindow(window);
    // The owner's role arrives with the server's member list.
    ASSERT_TRUE(waitUntil([&] { return find("transferOwnerRow") != nullptr; }));
    click(find("viewAllMembers"));
    // The push goes through the navigator that the window registered with ShellController when it
    // was completed.
    ASSERT_TRUE(waitUntil([&] { return find("groupMembersPage") != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return find("memberRow_" + id(bob)) != nullptr; }));
    // Searched inside the member list, so a title on the info page cannot be taken for it.
    EXPECT_EQ(findIn("groupMembersPage", "pageTitle")->property("text").toString(), "群成员 (2)");

    // Back on the info page, the owner picks a join mode from the sheet: the
    // server takes it and the row names it.
    QMetaObject::invokeMethod(ui::ShellController::instance().navigator(), "popPage");
    // The test waits until the popped page is gone before it clicks on the info page again.
    ASSERT_TRUE(waitUntil([&] { return find("groupMembersPage") == nullptr; }));
    EXPECT_EQ(find("joinModeRow")->property("text").toString(), "加群方式  不限制");
    click(find("joinModeRow"));
    ASSERT_NE(waitFor("modeOption_2"), nullptr);
    click(find("modeOption_2"));
    // The wait looks at the hub's own value, so it ends when the server has taken the mode and not
    // when the sheet was clicked.
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->joinMode == 2; }));
    EXPECT_EQ(find("joinModeRow")->property("text").toString(), "加群方式  仅管理员");
    EXPECT_EQ(find("groupModeSheet"), nullptr);

    // The owner hands the group to bob: the sheet, the question naming him,
    // and the server's answer ends the owner's rows.
    click(find("transferOwnerRow"));
    ASSERT_NE(waitFor("transferCandidate_" + id(bob)), nullptr);
    // The owner is not offered as a successor.
    EXPECT_EQ(find("transferCandidate_" + id(me)), nullptr);
    click(find("transferCandidate_" + id(bob)));
    ASSERT_NE(waitFor("transferOk"), nullptr);
    click(find("transferOk"));
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->ownerId() == bob.userId; }));
    // With the role gone, the row that offered the transfer goes too, without the page being
    // reloaded by the test.
    ASSERT_TRUE(waitUntil([&] { return find("transferOwnerRow") == nullptr; }));
    EXPECT_EQ(ui::AppToast::instance().message(), "群主已转让");

    // The controller and the provider outlive this test. The window goes first, then the pointers
    // to it and to its navigator are cleared, and last the provider that returns this test's user.
    engine.reset();
    ui::ShellController::instance().setNavigator(nullptr);
    ui::ShellController::instance().setWindow(nullptr);
    ui::GroupPages::setCurrentUserIdProvider({});
}

}  // namespace
}  // namespace qv
