#include "features/groups/groups_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QTemporaryDir>

#include <qcoro/qcorosignal.h>

#include "features/groups/create_group_page_state.h"
#include "features/groups/group_friends.h"
#include "features/groups/group_info_page_state.h"
#include "features/groups/group_announcements_page_state.h"
#include "features/groups/group_invite_landing_page_state.h"
#include "features/groups/group_join_requests_page_state.h"
#include "features/groups/group_members_page_state.h"
#include "features/groups/group_qr_code_page_state.h"
#include "features/groups/qml/group_pages.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/app_toast.h"
#include "support/fake_deep_link_targets.h"
#include "support/fake_group_friends.h"
#include "support/fake_page_services.h"
#include "support/ready_task.h"
#include "ui/shell/conversation_opening.h"
#include "ui/shell/deep_links.h"
#include "ui/seams/feature_pages.h"
#include "ui/shell/shell_controller.h"

namespace qv {
namespace {

using test::waitUntil;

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
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// One group page in a window, over a state made by the test; the pages'
// popups need the window's overlay, so the host is a plain Window.
class GroupViewsTest : public test::GroupsFixture {
protected:
    void SetUp() override {
        test::GroupsFixture::SetUp();
        ui::AppToast::instance().setOverlayAvailable(true);
        ui::AppToast::instance().dismiss();
    }
    void TearDown() override {
        // The pages go before the states they show.
        engine.reset();
        states.clear();
        ui::FeaturePages::clearForTests();
        ui::ShellController::instance().setNavigator(nullptr);
        ui::ShellController::instance().setWindow(nullptr);
        ui::AppToast::instance().dismiss();
        ui::AppToast::instance().setOverlayAvailable(false);
        test::GroupsFixture::TearDown();
    }

    // A state over the fixture's group channel and store, where it takes them,
    // and over the fixture's connection, for the states that use one.
    template <class State>
    State& make() {
        if constexpr (std::is_same_v<State, GroupInfoPageState>) {
            states.push_back(std::make_unique<State>(groups, ConversationAccess{}, transport));
        } else if constexpr (std::is_constructible_v<State, std::shared_ptr<GroupChannel>,
                                                     std::shared_ptr<ChatTransport>>) {
            states.push_back(std::make_unique<State>(groups, transport));
        } else if constexpr (std::is_constructible_v<State, std::shared_ptr<GroupChannel>,
                                                     std::shared_ptr<GroupStore>>) {
            states.push_back(std::make_unique<State>(groups, groupStore));
        } else if constexpr (std::is_constructible_v<State, std::shared_ptr<GroupChannel>>) {
            states.push_back(std::make_unique<State>(groups));
        } else {
            states.push_back(std::make_unique<State>());
        }
        return static_cast<State&>(*states.back());
    }

    // The engine's pages reach the fixture's group channel and store, and
    // its connection.
    void installGroups(QQmlEngine* e) {
        ui::PageServices& services = ui::PageServices::installOn(e);
        services.groups = groups;
        services.groupStore = groupStore;
        services.transport = transport;
        services.groupFriends = friends;
    }

    QQuickItem* show(const QString& page, QObject* state, const QVariantMap& extra = {}) {
        QString props;
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            props += QStringLiteral("; %1: %2").arg(it.key(), it.value().toString());
        }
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
        installGroups(engine.get());
        engine->setInitialProperties({{"pageState", QVariant::fromValue(state)}});
        engine->loadData(host.toUtf8());
        if (engine->rootObjects().size() != 1) return nullptr;
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        if (!window || !QTest::qWaitForWindowExposed(window)) return nullptr;
        return window->contentItem();
    }

    QQuickItem* find(const QString& name) const { return viewsFind(window->contentItem(), name); }
    QQuickItem* findIn(const QString& parent, const QString& name) const { return viewsFind(find(parent), name); }
    // The popups live in the window's overlay, outside the page.
    QQuickItem* waitFor(const QString& name) const {
        QQuickItem* found = nullptr;
        waitUntil([&] { return (found = find(name)) != nullptr; });
        return found;
    }

    // A popup just opened is laid out by the next frame: clicks aim at the
    // places the frame shows.
    void settle() const {
        QSignalSpy frame(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(frame.wait(5000));
    }

    // Before a click: the pages stack has finished its transition, and the
    // item is scrolled into the view of the lists it is in.
    void bringIntoView(QQuickItem* item) const {
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
            if (p->metaObject()->indexOfProperty("busy") >= 0 && p->inherits("QQuickStackView")) {
                waitUntil([p] { return !p->property("busy").toBool(); });
            }
        }
        for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable") || p->inherits("QQuickListView")) continue;
            const double top = item->mapToItem(p, QPointF(0, 0)).y();
            if (top >= 0 && top + item->height() <= p->height()) continue;
            const double most = std::max(0.0, p->property("contentHeight").toDouble() - p->height());
            const double y = p->property("contentY").toDouble() + top - p->height() / 3;
            p->setProperty("contentY", std::clamp(y, 0.0, most));
        }
    }

    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) const {
        ASSERT_NE(item, nullptr);
        bringIntoView(item);
        settle();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, button, {}, centre.toPoint());
    }

    // Drags a sheet's handle to the window's height y, in a few steps.
    void dragHandleTo(const QString& handleName, int y) const {
        QQuickItem* handle = find(handleName);
        ASSERT_NE(handle, nullptr);
        settle();
        const QPoint from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            QTest::mouseMove(window, QPoint(from.x(), from.y() + (y - from.y()) * step / 4));
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(from.x(), y));
        settle();
    }

    void type(const QString& field, const QString& text) const {
        QQuickItem* item = find(field);
        ASSERT_NE(item, nullptr);
        item->forceActiveFocus();
        // Committed as an input method would: text of any script, as typed.
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(item, &event);
    }

    void keep(const QString& name) const {
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        EXPECT_TRUE(window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR "/%1.png").arg(name)));
    }

    std::vector<std::unique_ptr<QObject>> states;
    // The friends the engine's group pages load (none: nobody).
    std::shared_ptr<GroupFriends> friends = std::make_shared<NoGroupFriends>();
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
};

// The page's primary action is drawn in the accent in both themes, not in
// the grey of a control that cannot be used: its fill left of the label.
void expectPrimaryFill(QQuickWindow* window, QQuickItem* button) {
    ASSERT_NE(button, nullptr);
    const auto fill = [&] {
        return window->grabWindow().pixelColor(button->mapToScene(QPointF(6, button->height() / 2)).toPoint()).toRgb();
    };
    for (const bool dark : {false, true}) {
        ui::AppTheme::instance().setDarkOverride(dark);
        EXPECT_TRUE(waitUntil([&] { return fill() == ui::AppTheme::instance().accent(); }))
            << button->objectName().toStdString() << (dark ? " dark " : " light ") << fill().name().toStdString();
    }
    ui::AppTheme::instance().followSystem();
}

// The owner finds a member by pinyin initials, opens the row's sheet with
// the secondary button and kicks: the list comes back from the server
// without the member. The title counts everybody while the search filters.
TEST_F(GroupViewsTest, MembersPageSearchesByPinyinAndAKickFromTheSheetReloadsTheList) {
    const QString conv = hub->createGroup("成员群", {me.userId, bob.userId, carol.userId});
    hub->mutableGroup(conv)->members[carol.userId].nickname = QStringLiteral("张三");
    connectAs(me);
    auto& state = make<GroupMembersPageState>();
    state.setConversationId(conv);
    state.setMyUserId(id(me));
    state.setIsOwner(true);
    state.setIsManager(true);
    state.start();
    ASSERT_NE(show("GroupMembersPage", &state), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("memberRow_" + id(carol)) != nullptr; }));
    EXPECT_EQ(find("pageTitle")->property("text").toString(), "群成员 (3)");
    keep("group_members_owner");

    type("memberSearchField", "zs");
    ASSERT_TRUE(waitUntil([&] { return find("memberRow_" + id(bob)) == nullptr; }));
    EXPECT_NE(find("memberRow_" + id(carol)), nullptr);
    EXPECT_EQ(find("pageTitle")->property("text").toString(), "群成员 (3)");

    click(find("memberRow_" + id(carol)), Qt::RightButton);
    ASSERT_NE(waitFor("memberAction_admin"), nullptr);
    EXPECT_EQ(find("memberAction_admin")->property("text").toString(), "设为管理员");
    EXPECT_EQ(find("memberAction_mute")->property("text").toString(), "禁言");
    EXPECT_EQ(find("memberAction_kick")->property("text").toString(), "踢出 张三");
    click(find("memberAction_kick"));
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
    ASSERT_TRUE(waitUntil([&] { return state.memberCount() == 3 && state.myRole() == 2; }));
    click(waitFor("inactiveFilterButton"));
    ASSERT_NE(waitFor("inactiveRow"), nullptr);
    EXPECT_EQ(find("removeSelectedButton"), nullptr);
    // Only the plain member who never spoke is listed.
    ASSERT_TRUE(waitUntil([&] { return find("memberRow_" + id(bob)) != nullptr; }));
    EXPECT_EQ(find("memberRow_" + id(me)), nullptr);
    EXPECT_EQ(find("memberRow_" + id(carol)), nullptr);
    click(find("memberRow_" + id(bob)));
    ASSERT_NE(waitFor("removeSelectedButton"), nullptr);
    EXPECT_EQ(find("removeSelectedButton")->property("text").toString(), "移除 (1)");
    click(find("removeSelectedButton"));
    ASSERT_NE(waitFor("confirmRemoveOk"), nullptr);
    keep("group_members_remove_confirm");
    // The dialog is as wide as its buttons, wider than its short question.
    settle();
    QQuickItem* card = find("appDialogBackground");
    ASSERT_NE(card, nullptr);
    const QRectF inside = card->mapRectToScene(card->boundingRect());
    for (const char* button : {"confirmRemoveCancel", "confirmRemoveOk"}) {
        const QQuickItem* b = find(button);
        EXPECT_TRUE(inside.contains(b->mapRectToScene(b->boundingRect()))) << button;
    }
    click(find("confirmRemoveOk"));
    ASSERT_TRUE(waitUntil([&] { return !hub->group(conv)->members.contains(bob.userId); }));
    ASSERT_TRUE(waitUntil([&] { return !state.inactiveMode() && state.memberCount() == 2; }));
    EXPECT_EQ(find("inactiveRow"), nullptr);
    EXPECT_TRUE(hub->group(conv)->members.contains(carol.userId));
}

// Approving from the card: the card stays until the server's new list
// arrives without it, then the empty text shows.
TEST_F(GroupViewsTest, JoinRequestsPageApprovesFromTheCardAndShowsTheServersNewList) {
    const QString conv = hub->createGroup("申请群", {me.userId, bob.userId});
    hub->mutableGroup(conv)->joinMode = 2;
    const QString request = hub->addJoinRequest(conv, carol.userId, "我是carol");
    connectAs(me);
    auto& state = make<GroupJoinRequestsPageState>();
    state.start(conv);
    ASSERT_NE(show("GroupJoinRequestsPage", &state), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("joinRequest_" + request) != nullptr; }));
    EXPECT_NE(findIn("joinRequest_" + request, "joinRequestMessage"), nullptr);
    EXPECT_EQ(find("joinRequestsEmpty"), nullptr);
    keep("group_join_requests");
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
    state.setFriends(
        {QVariantMap{{"userId", id(bob)}, {"displayName", "bob"}}, QVariantMap{{"id", id(carol)}, {"name", "carol"}}});
    state.start();
    ASSERT_NE(show("CreateGroupPage", &state), nullptr);
    EXPECT_EQ(find("friendListLabel")->property("text").toString(), "选择成员 (2)");
    click(find("createGroupButton"));
    EXPECT_EQ(ui::AppToast::instance().message(), "请输入群名称");

    type("groupNameField", "周末爬山群的名字有二十多个字长长长长长长长长长长");
    EXPECT_EQ(state.groupName().size(), 20);
    click(find("friendRow_" + id(carol)));
    ASSERT_TRUE(waitUntil([&] { return find("createGroupButton")->property("text").toString() == "创建 (1)"; }));
    keep("group_create");
    expectPrimaryFill(window, find("createGroupButton"));
    click(find("createGroupButton"));
    ASSERT_TRUE(
        waitUntil([&] { return window->property("chatArgs").isValid() && !window->property("chatArgs").isNull(); }));
    const QVariantMap args = window->property("chatArgs").toMap();
    const QString conv = args.value("id").toString();
    ASSERT_FALSE(conv.isEmpty());
    EXPECT_EQ(args.value("type").toInt(), 1);
    ASSERT_NE(hub->group(conv), nullptr);
    EXPECT_TRUE(hub->group(conv)->members.contains(carol.userId));
    EXPECT_FALSE(hub->group(conv)->members.contains(bob.userId));
    EXPECT_EQ(ui::AppToast::instance().message(), "群聊创建成功");
}

// A manager publishes through the dialog and the card comes back from the
// server; a plain member sees the card but neither add nor delete.
TEST_F(GroupViewsTest, AnnouncementsPagePublishesThroughTheDialogAndMembersOnlyRead) {
    const QString conv = hub->createGroup("公告群", {me.userId, bob.userId});
    connectAs(me);
    QString stored;
    {
        auto& state = make<GroupAnnouncementsPageState>();
        state.start({{"id", conv}, {"ownerId", id(me)}}, id(me));
        ASSERT_NE(show("GroupAnnouncementsPage", &state), nullptr);
        ASSERT_NE(find("announcementsEmpty"), nullptr);
        click(find("publishAnnouncementButton"));
        ASSERT_NE(waitFor("announcementEditor"), nullptr);
        type("announcementEditor", "<b>sat</b> 8:00");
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
    member.start({{"id", conv}, {"ownerId", id(me)}, {"announcement", stored}}, id(bob));
    ASSERT_NE(show("GroupAnnouncementsPage", &member), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("announcementContent") != nullptr; }));
    EXPECT_EQ(find("publishAnnouncementButton"), nullptr);
    EXPECT_EQ(find("deleteAnnouncementButton"), nullptr);
}

// The code drawn on the page, read back from the window's pixels, is the
// invite link; a refused generation shows the server's message instead.
TEST_F(GroupViewsTest, QrCodePageDrawsACodeThatReadsBackAsTheInviteLink) {
    const QString conv = hub->createGroup("扫码群", {me.userId});
    hub->setInviteCode("k/+9=", conv);
    connectAs(me);
    auto& state = make<GroupQrCodePageState>();
    state.start(conv, "https://web.quorvane.example");
    ASSERT_NE(show("GroupQrCodePage", &state, {{"groupName", "'扫码群'"}}), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("groupQrCode") != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return find("groupQrCode")->property("hasCode").toBool(); }));
    keep("group_qr_code");
    EXPECT_EQ(viewsDecodeQr(window->grabWindow()), "https://web.quorvane.example/invitegroup?=k/+9=");
    ASSERT_NE(find("qrScanHint"), nullptr);
    EXPECT_EQ(find("qrScanHint")->property("text").toString(), "扫一扫上面的二维码，加入群聊");
    expectPrimaryFill(window, find("saveQrButton"));

    // The saved picture is the card (name, code, texts) at three times its
    // size, and its code still reads as the link.
    click(find("saveQrButton"));
    ASSERT_TRUE(waitUntil([] { return ui::AppToast::instance().message().startsWith("已保存到 "); }))
        << ui::AppToast::instance().message().toStdString();
    const QImage saved(ui::AppToast::instance().message().mid(5));
    QQuickItem* card = find("qrCard");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(qRound(card->width() * 3), qRound(card->height() * 3)));
    EXPECT_EQ(viewsDecodeQr(saved), "https://web.quorvane.example/invitegroup?=k/+9=");

    auto& refused = make<GroupQrCodePageState>();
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
    auto local = std::make_shared<test::FakeConversationStore>();
    local->briefs = [conv] { return test::ready(QList<ConversationBrief>{{conv, 1, "落地群"}}); };
    states.push_back(std::make_unique<GroupInviteLandingPageState>(local));
    auto& state = static_cast<GroupInviteLandingPageState&>(*states.back());
    state.start("code1");
    ASSERT_NE(show("GroupInviteLandingPage", &state), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("landingContent") != nullptr; }));
    EXPECT_EQ(find("landingGroupName")->property("text").toString(), "落地群");
    EXPECT_EQ(find("landingInviterLine")->property("text").toString(), "me 邀请你加入该群聊");
    EXPECT_EQ(find("landingActionButton")->property("text").toString(), "已在群聊中，发消息");
    keep("group_invite_landing");
    click(find("landingActionButton"));
    ASSERT_TRUE(waitUntil([&] { return window->property("chatArgs").toMap().value("id").toString() == conv; }));
}

// The info page as an opener pushes it: its state made for it with the
// signed-in user's id, and "查看全部" pushing the member list, which loads
// from the server, on the navigator.
TEST_F(GroupViewsTest, TheInfoRoutePushesTheMemberListOnTheNavigator) {
    const QString conv = hub->createGroup("路由群", {me.userId, bob.userId});
    connectAs(me);
    const QString myId = id(me);
    engine = std::make_unique<QQmlApplicationEngine>();
    installGroups(engine.get());
    auto account = std::make_shared<test::FakeAccountChecks>();
    account->userId = [myId] { return myId; };
    ui::PageServices::installOn(engine.get()).account = account;
    engine->setInitialProperties({{"conversation", QVariantMap{{"id", conv}, {"groupName", "路由群"}}}});
    engine->loadData(R"(
import QtQuick
import Quorvane.Shell
import Quorvane.Kit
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
    window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ui::ShellController::instance().setWindow(window);
    // The owner's role arrives with the server's member list.
    ASSERT_TRUE(waitUntil([&] { return find("transferOwnerRow") != nullptr; }));
    click(find("viewAllMembers"));
    ASSERT_TRUE(waitUntil([&] { return find("groupMembersPage") != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return find("memberRow_" + id(bob)) != nullptr; }));
    EXPECT_EQ(findIn("groupMembersPage", "pageTitle")->property("text").toString(), "群成员 (2)");

    // Back on the info page, the owner picks a join mode from the sheet: the
    // server takes it and the row names it.
    QMetaObject::invokeMethod(ui::ShellController::instance().navigator(), "popPage");
    ASSERT_TRUE(waitUntil([&] { return find("groupMembersPage") == nullptr; }));
    EXPECT_EQ(find("joinModeRow")->property("text").toString(), "加群方式  不限制");
    click(find("joinModeRow"));
    ASSERT_NE(waitFor("modeOption_2"), nullptr);
    click(find("modeOption_2"));
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->joinMode == 2; }));
    EXPECT_EQ(find("joinModeRow")->property("text").toString(), "加群方式  仅管理员");
    EXPECT_EQ(find("groupModeSheet"), nullptr);

    // A choice of the sheet is the sheet's alone: at the page's end the
    // add-friend sheet lies over the owner's transfer row, which stays shut.
    QQuickItem* scroll = find("groupInfoScroll");
    ASSERT_NE(scroll, nullptr);
    scroll->setProperty("contentY", std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height()));
    click(find("addFriendModeRow"));
    ASSERT_NE(waitFor("modeOption_0"), nullptr);
    settle();
    QQuickItem* transferRow = find("transferOwnerRow");
    const QRectF beneath = transferRow->mapRectToScene(QRectF(0, 0, transferRow->width(), transferRow->height()));
    int over = -1;
    for (int i = 0; i < 3 && over < 0; ++i) {
        QQuickItem* option = find(QStringLiteral("modeOption_%1").arg(i));
        if (option && beneath.contains(option->mapToScene(QPointF(option->width() / 2, option->height() / 2))))
            over = i;
    }
    ASSERT_GE(over, 0) << "no choice of the sheet lies over the transfer row";
    click(find(QStringLiteral("modeOption_%1").arg(over)));
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->addFriendMode == over; }));
    settle();
    EXPECT_EQ(find("transferCandidate_" + id(bob)), nullptr);

    // The owner hands the group to bob: the sheet, the question naming him,
    // and the server's answer ends the owner's rows.
    click(find("transferOwnerRow"));
    ASSERT_NE(waitFor("transferCandidate_" + id(bob)), nullptr);
    EXPECT_EQ(find("transferCandidate_" + id(me)), nullptr);
    // It opens at 55 % of the window; its handle drags it between 35 % and 85 %.
    const auto transferTop = [&] { return find("transferSheetHandle")->mapToScene(QPointF(0, 0)).y(); };
    EXPECT_NEAR(transferTop(), window->height() * 0.45, 20);
    dragHandleTo("transferSheetHandle", 0);
    EXPECT_NEAR(transferTop(), window->height() * 0.15, 20);
    dragHandleTo("transferSheetHandle", window->height());
    EXPECT_NEAR(transferTop(), window->height() * 0.65, 20);
    click(find("transferCandidate_" + id(bob)));
    ASSERT_NE(waitFor("transferOk"), nullptr);
    click(find("transferOk"));
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->ownerId() == bob.userId; }));
    ASSERT_TRUE(waitUntil([&] { return find("transferOwnerRow") == nullptr; }));
    EXPECT_EQ(ui::AppToast::instance().message(), "群主已转让");

    engine.reset();
    ui::ShellController::instance().setNavigator(nullptr);
    ui::ShellController::instance().setWindow(nullptr);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Holds a suspended upload until released.
class ViewsGate : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

QVariantMap viewsMember(const QString& id, const QString& name) { return {{"userId", id}, {"displayName", name}}; }

// Friends the group pages load, as the test gives them.
std::shared_ptr<GroupFriends> viewsFriends(QVariantList local) {
    auto s = std::make_shared<test::FakeGroupFriends>();
    s->local = [local]() -> QCoro::Task<QVariantList> {
        QVariantList copy = local;
        co_return copy;
    };
    s->server = []() -> QCoro::Task<QVariantMap> { co_return QVariantMap{{"success", false}}; };
    return s;
}

// The pages of the opener tests sit on a navigator whose first page is
// "home"; a chat page is a stub holding its arguments.
class GroupOpenersTest : public GroupViewsTest {
protected:
    QQuickItem* showOnNavigator(const QString& components, const QVariantMap& props = {}) {
        engine = std::make_unique<QQmlApplicationEngine>();
        installGroups(engine.get());
        engine->setInitialProperties(props);
        QQmlApplicationEngine* e = engine.get();
        const auto chatPages = std::make_shared<test::FakeChatPageFactory>();
        ui::PageServices::installOn(e).chatPages = chatPages;
        chatPages->answer = [e](const QVariantMap& args, const QString& key, bool) -> QVariant {
            QQmlComponent component(e);
            component.setData(
                "import QtQuick\nRectangle { objectName: \"chatStub\"; property var args; property string key }",
                QUrl());
            QObject* page = component.createWithInitialProperties({{"args", args}, {"key", key}});
            QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
            return QVariant::fromValue(page);
        };
        engine->loadData(QStringLiteral(R"(
import QtQuick
import Quorvane.Shell
import Quorvane.Kit
import Quorvane.Groups
Window {
    id: win
    visible: true; width: 420; height: 760; color: "white"
    property var created: null
    property var searchArgs: null
    property alias navigator: navigator
    AppNavigator {
        id: navigator
        anchors.fill: parent
        initialItem: Rectangle { objectName: "home" }
    }
    %1
    Component.onCompleted: ShellController.navigator = navigator
}
)")
                             .arg(components)
                             .toUtf8());
        if (engine->rootObjects().size() != 1) return nullptr;
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        if (!window || !QTest::qWaitForWindowExposed(window)) return nullptr;
        ui::ShellController::instance().setWindow(window);
        return window->contentItem();
    }
    int depth() const { return window->property("navigator").value<QObject*>()->property("depth").toInt(); }
    QVariantMap chatArgs() const {
        QQuickItem* chat = find("chatStub");
        return chat ? chat->property("args").toMap() : QVariantMap{};
    }
};

// What each role sees of the header, the member grid and the leave
// button; the member grid shows five tiles at most, then the invite tile,
// and the owner's tile carries the star only, also when listed as admin.
TEST_F(GroupViewsTest, InfoPageHeaderGridAndButtonFollowTheRole) {
    QVariantList forty;
    forty << viewsMember("o", "群主") << viewsMember("a", "管理") << viewsMember("me", "我");
    for (int i = 0; i < 37; ++i) forty << viewsMember(QStringLiteral("m%1").arg(i), QStringLiteral("成员%1").arg(i));
    const struct {
        const char* role;
        const char* myId;
        bool edit;
        const char* badge;
        const char* leaveColour;
    } rows[] = {{"owner", "o", true, "群主", "#ff4757"},
                {"admin", "a", true, "管理员", "#ffffff"},
                {"member", "me", false, nullptr, "#ffffff"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.role);
        auto& state = make<GroupInfoPageState>();
        state.start({{"id", "g40"},
                     {"groupName", "四十人群"},
                     {"memberCount", 40},
                     {"ownerId", "o"},
                     {"adminIds", QStringList{"a", "o"}},
                     {"_cached_members", forty}},
                    r.myId);
        ASSERT_NE(show("GroupInfoPage", &state), nullptr);
        EXPECT_EQ(find("cameraBadge") != nullptr, r.edit);
        EXPECT_EQ(find("renamePencil") != nullptr, r.edit);
        EXPECT_EQ(find("roleBadge") != nullptr, r.badge != nullptr);
        if (r.badge) {
            EXPECT_EQ(find("roleBadge")->property("label").toString(), QString::fromUtf8(r.badge));
        }
        EXPECT_EQ(find("avatarTapArea")->property("enabled").toBool(), r.edit);
        EXPECT_EQ(findIn("leaveButton", "appButtonBackground")->property("color").value<QColor>(),
                  QColor(QString::fromLatin1(r.leaveColour)));

        int tiles = 0;
        for (const QVariant& m : forty) tiles += find("memberTile_" + m.toMap().value("userId").toString()) ? 1 : 0;
        EXPECT_EQ(tiles, 5);
        EXPECT_NE(find("inviteTile"), nullptr);
        EXPECT_NE(findIn("memberTile_o", "ownerMark"), nullptr);
        EXPECT_EQ(findIn("memberTile_o", "adminMark"), nullptr);
        EXPECT_NE(findIn("memberTile_a", "adminMark"), nullptr);
        EXPECT_EQ(findIn("memberTile_me", "adminMark"), nullptr);
        EXPECT_EQ(findIn("memberTile_me", "ownerMark"), nullptr);
        EXPECT_EQ(find("memberGridCount")->property("text").toString(), "(40)");

        // The entrances have run: the card and the last tile are shown.
        ASSERT_TRUE(
            waitUntil([&] { return find("groupMembers")->opacity() == 1.0 && find("inviteTile")->opacity() == 1.0; }));
        keep(QStringLiteral("group_info_sections_%1").arg(r.role));

        // Only a manager's tap on the name opens the rename dialog.
        click(find("groupName"));
        settle();
        EXPECT_EQ(find("groupTextEditField") != nullptr, r.edit);
    }

    // A group of three: three tiles; none of the name keys: "群聊"; no count: 0.
    auto& small = make<GroupInfoPageState>();
    small.start({{"id", "g3"}, {"_cached_members", forty.mid(0, 3)}}, "me");
    ASSERT_NE(show("GroupInfoPage", &small), nullptr);
    EXPECT_NE(find("memberTile_me"), nullptr);
    EXPECT_EQ(find("memberTile_m0"), nullptr);
    EXPECT_EQ(find("groupName")->property("text").toString(), "群聊");
    EXPECT_EQ(find("groupMemberCountLine")->property("text").toString(), "0 位成员");
    EXPECT_EQ(find("memberGridCount")->property("text").toString(), "(0)");
}

// The pending badge of the join requests, and the id row: cut after 12
// characters, copied whole.
TEST_F(GroupViewsTest, InfoPagePendingBadgeAndTheCopiedId) {
    auto& state = make<GroupInfoPageState>();
    const QString longId = QStringLiteral("grp_0123456789abcdef");
    state.start({{"id", longId}, {"ownerId", "me"}}, "me");
    ASSERT_NE(show("GroupInfoPage", &state), nullptr);
    const struct {
        int count;
        const char* label;
    } counts[] = {{0, nullptr}, {1, "1"}, {99, "99"}, {100, "99+"}, {250, "99+"}};
    for (const auto& c : counts) {
        SCOPED_TRACE(c.count);
        state.onGroupEvent({{"type", "group_join_request_count_updated"},
                            {"data", QVariantMap{{"conversationId", longId}, {"pendingCount", c.count}}}});
        QQuickItem* badge = findIn("joinRequestsRow", "pendingBadge");
        EXPECT_EQ(badge != nullptr, c.label != nullptr);
        if (badge && c.label) {
            EXPECT_EQ(badge->property("label").toString(), QString::fromUtf8(c.label));
        }
    }

    // A switch row reacts to its switch only; "全员禁言" is orange when on.
    QQuickItem* muteAll = find("muteAllSwitch");
    ASSERT_NE(muteAll, nullptr);
    QQuickItem* muteRow = muteAll->parentItem()->parentItem();
    bringIntoView(muteRow);
    settle();
    QTest::mouseClick(window, Qt::LeftButton, {}, muteRow->mapToScene(QPointF(80, muteRow->height() / 2)).toPoint());
    settle();
    EXPECT_FALSE(state.muteAll());
    click(muteAll);
    EXPECT_TRUE(state.muteAll());
    const auto* indicator = qvariant_cast<QQuickItem*>(muteAll->property("indicator"));
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(waitUntil([&] { return indicator->property("color").value<QColor>() == QColor("#FF9800"); }));

    EXPECT_EQ(findIn("groupIdRow", "rowValue")->property("text").toString(), "grp_01234567...");
    QGuiApplication::clipboard()->clear();
    click(find("copyGroupIdButton"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), longId);
    EXPECT_EQ(ui::AppToast::instance().message(), "群聊 ID 已复制");
}

// The invite tile: the friends in a sheet, the members among them greyed
// and not pickable, the confirm button counting the picks; confirming
// invites them on the server.
TEST_F(GroupViewsTest, TheInviteTileInvitesThePickedFriends) {
    const QString conv = hub->createGroup("邀请群", {me.userId, bob.userId});
    connectAs(me);
    friends = viewsFriends({viewsMember(id(bob), "bob"), viewsMember(id(carol), "carol")});
    states.push_back(std::make_unique<GroupInfoPageState>(groups, ConversationAccess{}, transport, friends));
    auto& state = static_cast<GroupInfoPageState&>(*states.back());
    state.start({{"id", conv}, {"groupName", "邀请群"}}, id(me));
    ASSERT_NE(show("GroupInfoPage", &state), nullptr);
    ASSERT_TRUE(waitUntil([&] { return state.members().size() == 2; }));
    click(find("inviteTile"));
    ASSERT_NE(waitFor("inviteFriend_" + id(carol)), nullptr);
    EXPECT_NE(findIn("inviteFriend_" + id(bob), "inGroupMark"), nullptr);
    EXPECT_EQ(findIn("inviteFriend_" + id(carol), "inGroupMark"), nullptr);
    EXPECT_FALSE(find("inviteConfirm")->isEnabled());
    click(find("inviteFriend_" + id(bob)));
    EXPECT_FALSE(find("inviteConfirm")->isEnabled());
    click(find("inviteFriend_" + id(carol)));
    ASSERT_TRUE(waitUntil([&] { return find("inviteConfirm")->isEnabled(); }));
    EXPECT_EQ(find("inviteConfirm")->property("text").toString(), "确定 (1)");
    EXPECT_NE(findIn("inviteFriend_" + id(carol), "inviteTick"), nullptr);
    keep("group_invite_sheet");

    // The handle drags the sheet between 40 % and 90 % of the window.
    const auto sheetTop = [&] { return find("inviteSheetHandle")->mapToScene(QPointF(0, 0)).y(); };
    const double opened = sheetTop();
    EXPECT_NEAR(opened, window->height() * 0.35, 20);
    dragHandleTo("inviteSheetHandle", 0);
    EXPECT_NEAR(sheetTop(), window->height() * 0.1, 20);
    dragHandleTo("inviteSheetHandle", window->height());
    EXPECT_NEAR(sheetTop(), window->height() * 0.6, 20);
    EXPECT_NE(find("inviteConfirm"), nullptr);  // still open
    click(find("inviteConfirm"));
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->members.contains(carol.userId); }));
    EXPECT_EQ(ui::AppToast::instance().message(), "已邀请 1 人");
    ASSERT_TRUE(waitUntil([&] { return find("inviteFriendList") == nullptr; }));
}

// An upload that has not answered yet: the spinner that cannot be
// dismissed; once it answers, the new picture and the command.
TEST_F(GroupViewsTest, TheAvatarTapShowsProgressUntilTheUploadAnswers) {
    class GatedUploader : public GroupAvatarUploader {
    public:
        QCoro::Task<Result> uploadAvatar(QString) override {
            co_await qCoro(&gate, &ViewsGate::released);
            co_return Result{true, QStringLiteral("https://oss.example/avatars/g.png"), QString()};
        }
        ViewsGate gate;
    };
    const QString conv = hub->createGroup("头像群", {me.userId});
    connectAs(me);
    GatedUploader uploader;
    auto& state = make<GroupInfoPageState>();
    state.setAvatarTools([](QString) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/tmp/g.png"); },
                         &uploader);
    state.start({{"id", conv}, {"ownerId", id(me)}}, id(me));
    ASSERT_NE(show("GroupInfoPage", &state), nullptr);
    click(find("groupAvatar"));
    ASSERT_NE(waitFor("avatarProgressSpinner"), nullptr);
    EXPECT_TRUE(state.avatarBusy());
    QTest::keyClick(window, Qt::Key_Escape);  // not dismissed
    settle();
    EXPECT_NE(find("avatarProgressSpinner"), nullptr);
    uploader.gate.release();
    ASSERT_TRUE(waitUntil([&] { return find("avatarProgressSpinner") == nullptr; }));
    EXPECT_EQ(ui::AppToast::instance().message(), "群头像已更新");
    ASSERT_TRUE(waitUntil([&] { return hub->group(conv)->avatarUrl == "https://oss.example/avatars/g.png"; }));
}

// "图片与视频" opens the page registered for it with the group; with no page
// registered for the search, the route only says that it was asked.
TEST_F(GroupOpenersTest, TheInfoRouteOpensTheRegisteredGalleryAndRaisesTheSearch) {
    QTemporaryDir dir;
    QFile stub(dir.filePath("GalleryStub.qml"));
    ASSERT_TRUE(stub.open(QIODevice::WriteOnly));
    stub.write(
        "import QtQuick\nRectangle { objectName: \"galleryStub\"; property string conversationId;"
        " property var conversation; property string title; property bool inDetailPane: true }\n");
    stub.close();
    ui::FeaturePages::registerPage(ui::FeaturePages::ConversationMediaGallery, QUrl::fromLocalFile(stub.fileName()));
    ASSERT_NE(showOnNavigator(R"(
    Component {
        id: info
        GroupInfoRoute {
            conversation: ({ id: "g_media", groupName: "相册群" })
            onMessageSearchRequested: function(args) { win.searchArgs = args }
        }
    }
    function openInfo() { navigator.pushPage(info) }
)"),
              nullptr);
    QMetaObject::invokeMethod(window, "openInfo");
    ASSERT_NE(waitFor("mediaGalleryRow"), nullptr);
    click(find("messageSearchRow"));
    const QVariantMap search = window->property("searchArgs").toMap();
    EXPECT_EQ(search.value("conversationId"), "g_media");
    EXPECT_EQ(search.value("conversation").toMap().value("groupName"), "相册群");
    EXPECT_EQ(find("galleryStub"), nullptr);

    click(find("mediaGalleryRow"));
    ASSERT_NE(waitFor("galleryStub"), nullptr);
    EXPECT_EQ(find("galleryStub")->property("title").toString(), "图片与视频");
    EXPECT_EQ(find("galleryStub")->property("conversationId").toString(), "g_media");
    EXPECT_FALSE(find("galleryStub")->property("inDetailPane").toBool());
    EXPECT_EQ(depth(), 3);
}

// A quit or disband success takes the info page and the chat under it
// away: the navigator is back on its first page.
TEST_F(GroupOpenersTest, LeavingTheGroupClosesTheInfoPageAndTheChatUnderIt) {
    ASSERT_NE(showOnNavigator(R"(
    Component { id: chat; Rectangle { objectName: "chatUnderInfo" } }
    Component { id: info; GroupInfoRoute { conversation: ({ id: "g_quit" }) } }
    function openBoth() { navigator.pushPage(chat); navigator.pushPage(info) }
)"),
              nullptr);
    QMetaObject::invokeMethod(window, "openBoth");
    ASSERT_NE(waitFor("groupInfoRoutePage"), nullptr);
    EXPECT_EQ(depth(), 3);
    auto* state =
        qobject_cast<GroupInfoPageState*>(find("groupInfoRoutePage")->property("pageState").value<QObject*>());
    ASSERT_NE(state, nullptr);
    state->onGroupEvent({{"type", "group_quit_success"}, {"data", QVariantMap{{"conversationId", "g_quit"}}}});
    ASSERT_TRUE(waitUntil([&] { return depth() == 1 && find("chatUnderInfo") == nullptr; }));
    EXPECT_NE(find("home"), nullptr);
}

// Create group as a route: the friends loaded for it, and on the server's
// answer the page gives way to the new group's chat.
TEST_F(GroupOpenersTest, CreateGroupRouteGivesWayToTheNewChat) {
    connectAs(me);
    friends = viewsFriends({viewsMember(id(bob), "bob"), viewsMember(id(carol), "carol")});
    ASSERT_NE(showOnNavigator(R"(
    Component { id: create; CreateGroupRoute { onClosed: function(result) { win.created = result } } }
    function openCreate() { navigator.pushPage(create) }
)"),
              nullptr);
    QMetaObject::invokeMethod(window, "openCreate");
    ASSERT_NE(waitFor("friendRow_" + id(carol)), nullptr);
    EXPECT_EQ(find("friendListLabel")->property("text").toString(), "选择成员 (2)");
    type("groupNameField", "新群");
    click(find("friendRow_" + id(carol)));
    ASSERT_TRUE(waitUntil([&] { return find("createGroupButton")->property("text").toString() == "创建 (1)"; }));
    click(find("createGroupButton"));
    ASSERT_NE(waitFor("chatStub"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("createGroupRoute") == nullptr; }));
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(window->property("created"), QVariant(true));
    const QString conv = chatArgs().value("id").toString();
    ASSERT_NE(hub->group(conv), nullptr);
    EXPECT_EQ(chatArgs().value("type").toInt(), 1);
    EXPECT_EQ(chatArgs().value("name").toString(), "新群");
    EXPECT_TRUE(find("chatStub")->property("key").toString().isEmpty());  // a route, not the pane
    EXPECT_EQ(ui::AppToast::instance().message(), "群聊创建成功");
}

// A group-invite link opens the landing route on the root navigator; for a
// group already here its chat takes the route's place, so going back from
// the chat does not return to the landing page.
TEST_F(GroupOpenersTest, LandingRouteOfAJoinedGroupIsReplacedByItsChat) {
    const QString conv = hub->createGroup("落地群", {me.userId, carol.userId});
    hub->setInviteCode("code2", conv);
    connectAs(carol);
    ASSERT_NE(showOnNavigator(QString()), nullptr);
    // The engine's pages find the group among the local conversations.
    auto local = std::make_shared<test::FakeConversationStore>();
    local->briefs = [conv] { return test::ready(QList<ConversationBrief>{{conv, 1, "落地群"}}); };
    ui::PageServices::installOn(engine.get()).conversations = local;
    // A link the application is handed, as the deep-link handler passes it on.
    struct LandingTargets : test::FakeDeepLinkTargets {
        void showGroupInvite(QString code) override { ui::GroupPages::showInviteLanding(code); }
    };
    ui::dispatchDeepLink(ui::parseDeepLink("https://web.quorvane.example/share/invitegroup?=code2&from=qr"),
                         std::make_shared<LandingTargets>());
    ASSERT_TRUE(waitUntil([&] {
        return find("landingActionButton") != nullptr &&
               find("landingActionButton")->property("text").toString() == "已在群聊中，发消息";
    }));
    click(find("landingActionButton"));
    ASSERT_NE(waitFor("chatStub"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return find("groupInviteLandingRoute") == nullptr; }));
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(chatArgs().value("id").toString(), conv);
    EXPECT_EQ(chatArgs().value("conversationId").toString(), conv);
}

// The saved groups: the empty state's texts; rows with their defaults; a
// row opens the chat with type 1 and every column of the row.
TEST_F(GroupOpenersTest, SavedGroupsListTheRowsAndOpenTheirChat) {
    SavedGroupsPageState empty(std::make_shared<test::FakeGroupStore>());
    empty.start();
    auto savedStore = std::make_shared<test::FakeGroupStore>();
    savedStore->savedGroups = QVariantList{QVariantMap{{"id", "g_a"},
                                                       {"group_name", "爬山群"},
                                                       {"member_count", 12},
                                                       {"group_avatar", ""},
                                                       {"saved_to_contacts", 1}},
                                           QVariantMap{{"id", "g_b"}, {"group_name", QVariant()}}};
    SavedGroupsPageState saved(savedStore);
    saved.start();
    ASSERT_NE(
        showOnNavigator(R"(
    required property var emptyState
    required property var savedState
    Component { id: page; SavedGroupsPage {} }
    function openSaved(which) { navigator.pushPage(page, undefined, { pageState: which === "empty" ? emptyState : savedState }) }
)",
                        {{"emptyState", QVariant::fromValue(&empty)}, {"savedState", QVariant::fromValue(&saved)}}),
        nullptr);
    QMetaObject::invokeMethod(window, "openSaved", Q_ARG(QVariant, QStringLiteral("empty")));
    ASSERT_NE(waitFor("savedGroupsEmpty"), nullptr);
    QMetaObject::invokeMethod(window->property("navigator").value<QObject*>(), "popPage");
    ASSERT_TRUE(waitUntil([&] { return find("savedGroupsPage") == nullptr; }));

    QMetaObject::invokeMethod(window, "openSaved", Q_ARG(QVariant, QStringLiteral("saved")));
    ASSERT_NE(waitFor("savedGroup_g_b"), nullptr);
    EXPECT_EQ(find("savedGroupsEmpty"), nullptr);
    EXPECT_EQ(findIn("savedGroup_g_a", "savedGroupCount")->property("text").toString(), "12 人");
    EXPECT_EQ(findIn("savedGroup_g_b", "savedGroupName")->property("text").toString(), "群聊");
    EXPECT_EQ(findIn("savedGroup_g_b", "savedGroupCount")->property("text").toString(), "0 人");
    keep("group_saved_groups");
    click(find("savedGroup_g_a"));
    ASSERT_NE(waitFor("chatStub"), nullptr);
    const QVariantMap args = chatArgs();
    EXPECT_EQ(args.value("id"), "g_a");
    EXPECT_EQ(args.value("type").toInt(), 1);
    EXPECT_EQ(args.value("name"), "爬山群");
    EXPECT_EQ(args.value("group_name"), "爬山群");
    EXPECT_EQ(args.value("saved_to_contacts").toInt(), 1);
    engine.reset();  // before the states it shows
}

}  // namespace
}  // namespace qv

#include "group_views_test.moc"
