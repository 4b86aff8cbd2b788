#include <gtest/gtest.h>

#include <functional>

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QTemporaryDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "chat_controller_fixture.h"
#include "support/fake_chat_page_factory.h"
#include "ui/chat_page/chat_call_start.h"
#include "ui/chat_page/chat_page_state.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/app_toast.h"
#include "ui/shell/conversation_opening.h"
#include "ui/kit/detail_pane_controller.h"
#include "ui/seams/feature_pages.h"
#include "ui/kit/page_services.h"

namespace qv::test {
namespace {

// The page sits in a host that is both a page stack (routes land in
// "pushed") and, when a test gives it a controller, a detail pane.
const char* kChatPageHost = R"(
import QtQuick
import Quorvane.Kit
Window {
    visible: true; width: 900; height: 700; color: "white"
    Item {
        objectName: "pageHost"
        anchors.fill: parent
        property DetailPaneController detailPaneController: null
        property int depth: 1
        property var pushed: []
        function pushPage(page, kind, extra) { pushed = pushed.concat([page]); depth = depth + 1 }
        function popPage() {}
    }
}
)";

QQuickItem* findNamed(QQuickItem* from, const QString& name) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems()) {
        if (QQuickItem* found = findNamed(child, name)) return found;
    }
    return nullptr;
}

// A visible text item showing exactly that text.
bool showsText(QQuickItem* from, const QString& text) {
    if (!from || !from->isVisible()) return false;
    if (from->property("text").toString() == text && from->width() > 0) return true;
    for (QQuickItem* child : from->childItems()) {
        if (showsText(child, text)) return true;
    }
    return false;
}

void polishAll(QQuickItem* from) {
    from->ensurePolished();
    for (QQuickItem* child : from->childItems()) polishAll(child);
}

// Each character as one key press with its text, as a keyboard sends it.
void typeText(QQuickWindow* window, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(window, &release);
    }
}

// The chat page rendered offscreen over a signed-in client on the local
// server with its own store file.
class ChatPageViewTest : public ChatControllerFixture {
protected:
    void SetUp() override {
        ChatControllerFixture::SetUp();
        ui::PageServices& services = ui::PageServices::installOn(&engine);
        services.transport = transport;
        services.messages = messages;
        services.conversations = conversations();
        engine.loadData(kChatPageHost);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The page saved its draft on leaving: one more trip through the
        // store's queue lets that write end before the store closes.
        runTask(db->conversations().getDraft(conv));
        ChatControllerFixture::TearDown();
    }
    void show(const QVariantMap& conversation, bool inDetailPane = true) {
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/ChatPage/qml/ChatPage.qml")));
        // Creating from a component that failed to load crashes inside Qt.
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        QObject* made =
            component.createWithInitialProperties({{"conversation", conversation}, {"inDetailPane", inDetailPane}});
        ASSERT_NE(made, nullptr) << component.errorString().toStdString();
        page = qobject_cast<QQuickItem*>(made);
        page->setParentItem(host());
        page->setSize(window->size());
        state = page->property("pageState").value<ui::ChatPageState*>();
        ASSERT_NE(state, nullptr);
    }
    QQuickItem* item(const QString& name) { return findNamed(window->contentItem(), name); }
    QQuickItem* host() { return window->findChild<QQuickItem*>("pageHost"); }
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene({target->width() / 2, target->height() / 2}).toPoint());
    }
    int listCount() {
        QQuickItem* list = item("messageList");
        return list ? list->property("count").toInt() : -1;
    }
    QVariant rowValue(int index, const char* property) {
        QQuickItem* list = item("messageList");
        if (!list) return {};
        QQuickItem* row = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
        return row ? row->property(property) : QVariant();
    }
    void saveArtefact(const QString& fileName) {
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        window->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) + QLatin1Char('/') + fileName);
    }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QQuickItem* page = nullptr;
    ui::ChatPageState* state = nullptr;
};

TEST_F(ChatPageViewTest, HistoryThenATypedMessageGoesOutAndIsConfirmed) {
    seedBoth({1, 2, 3}, 3);
    QVariantMap conversation = direct();
    conversation.insert("name", "演示用户二");
    show(conversation);
    ASSERT_NE(item("chatPage"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return listCount() == 3; }));
    EXPECT_EQ(item("empty_state"), nullptr);
    EXPECT_EQ(item("chatTitle")->property("text").toString(), QStringLiteral("演示用户二"));
    // Newest at the bottom: row 0 is seq 3, the peer's.
    ASSERT_TRUE(waitUntil([&] { return rowValue(0, "content").toString() == QStringLiteral("text 3"); }));
    EXPECT_FALSE(rowValue(0, "isMe").toBool());
    EXPECT_EQ(rowValue(0, "sendStatus").toString(), QString());
    QQuickItem* list = item("messageList");
    QQuickItem* newest = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, newest), Q_ARG(int, 0));
    QQuickItem* oldest = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, oldest), Q_ARG(int, 2));
    ASSERT_TRUE(newest && oldest);
    EXPECT_GT(newest->mapToScene({0, 0}).y(), oldest->mapToScene({0, 0}).y());
    // Only the oldest row of the day carries the day header.
    EXPECT_FALSE(rowValue(2, "dayHeader").toString().isEmpty());
    EXPECT_TRUE(rowValue(0, "dayHeader").toString().isEmpty());

    // Typed and Enter: pending first, then confirmed by the server.
    QQuickItem* input = item("composerInput");
    ASSERT_NE(input, nullptr);
    input->forceActiveFocus();
    typeText(window, QStringLiteral("你好"));
    ASSERT_EQ(input->property("text").toString(), QStringLiteral("你好"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return listCount() == 4; }));
    EXPECT_EQ(rowValue(0, "content").toString(), QStringLiteral("你好"));
    EXPECT_TRUE(rowValue(0, "isMe").toBool());
    EXPECT_EQ(input->property("text").toString(), QString());
    ASSERT_TRUE(waitUntil([&] { return rowValue(0, "sendStatus").toString() == QStringLiteral("sent"); }))
        << rowValue(0, "sendStatus").toString().toStdString();
    EXPECT_EQ(realtime->storedMessages(conv).last().toMap().value("content").toString(), QStringLiteral("你好"));
    // The peer's read point: the mark turns to read.
    realtime->pushEvent(account.userId, {{"type", "read_point_updated"},
                                         {"userId", QString::number(peer.userId)},
                                         {"conversationId", conv},
                                         {"readSeqId", 4}});
    ASSERT_TRUE(waitUntil([&] { return rowValue(0, "sendStatus").toString() == QStringLiteral("read"); }))
        << rowValue(0, "sendStatus").toString().toStdString();
    // The send button takes the same road.
    ASSERT_NE(item("sendButton"), nullptr);
    typeText(window, QStringLiteral("again"));
    QQuickItem* button = item("sendButton");
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
    ASSERT_TRUE(waitUntil([&] { return listCount() == 5; }));
    EXPECT_EQ(rowValue(0, "content").toString(), QStringLiteral("again"));
    saveArtefact("chat_page_900x700.png");
}

TEST_F(ChatPageViewTest, EmptyConversationShowsTheEmptyState) {
    seed(conv, 0, 0, 0, {}, QString::number(peer.userId));
    show(direct());
    ASSERT_TRUE(waitUntil([&] { return item("empty_state") != nullptr; }));
    EXPECT_TRUE(showsText(page, QStringLiteral("暂无消息")));
    EXPECT_EQ(item("loading_shimmer"), nullptr);
    EXPECT_EQ(item("messageList"), nullptr);
}

// The top of the reversed list is its footer: while older history is left
// to load, it shows its caption.
TEST_F(ChatPageViewTest, TheListsTopShowsItsCaptionWhileOlderHistoryIsLeft) {
    QList<qint64> stored;
    for (qint64 s = 41; s <= 100; ++s) stored.append(s);
    seedBoth(stored, 100);
    show(direct());
    ASSERT_TRUE(waitUntil([&] { return listCount() > 0 && !state->controller()->loadingMore(); }));
    ASSERT_TRUE(state->controller()->hasMoreBefore());
    ASSERT_TRUE(waitUntil([&] { return item("historyTopCaption") != nullptr; }));
    EXPECT_EQ(item("historyTopCaption")->property("text").toString(), QStringLiteral("新的会话"));
}

// The chat screen in the dark theme: the header, the list behind the
// messages and the input bar are dark surfaces under light text, where
// the header and the bar stayed white under the theme's light title.
TEST_F(ChatPageViewTest, TheChatScreenIsDarkInTheDarkTheme) {
    ui::AppTheme::instance().setDarkOverride(true);
    seedBoth({1, 2}, 2);
    show(direct());
    ASSERT_TRUE(waitUntil([&] { return listCount() == 2; }));
    QQuickItem* header = item("chatPageHeader");
    QQuickItem* title = item("chatTitle");
    QQuickItem* bar = item("chatInputBar");
    QQuickItem* list = item("messageList");
    ASSERT_TRUE(header && title && bar && list);
    polishAll(page);
    const QImage shot = window->grabWindow();
    saveArtefact("chat_page_dark.png");
    const ui::AppTheme& t = ui::AppTheme::instance();
    const auto at = [&](QQuickItem* of, QPointF point) {
        return shot.pixelColor(of->mapToScene(point).toPoint()).toRgb();
    };
    EXPECT_EQ(at(header, {header->width() - 2, 2}), t.card());
    EXPECT_EQ(at(bar, {bar->width() - 2, bar->height() - 2}), t.card());
    EXPECT_EQ(at(list, {2, 2}), t.chatBackground());
    EXPECT_LT(t.card().lightness(), 80);
    EXPECT_GT(title->property("color").value<QColor>().lightness(), 200);
    EXPECT_GT(item("composerInput")->property("color").value<QColor>().lightness(), 200);
    ui::AppTheme::instance().followSystem();
}

TEST_F(ChatPageViewTest, GroupRowsShowTheirReadCountsAndTheMuteBanner) {
    const QString group = QStringLiteral("grp_view");
    seed(group, 1, 2, 0, {1, 2});  // seq 2 is the reader's own
    show({{"id", group}, {"type", 1}, {"groupName", "演示群"}, {"memberCount", 4}});
    ASSERT_TRUE(waitUntil([&] { return listCount() == 2; }));
    EXPECT_EQ(item("chatTitle")->property("text").toString(), QStringLiteral("演示群(4)"));
    ASSERT_TRUE(rowValue(0, "isMe").toBool());
    ChatMessageController* c = state->controller();
    c->onGroupRead(
        {{"conversationId", group},
         {"readMap", QVariantMap{{QString::number(account.userId), 2}, {"a", 2}, {"b", 5}, {"c", 2}, {"d", 1}}}});
    ASSERT_TRUE(waitUntil([&] { return rowValue(0, "readCount").toInt() == 3; }));
    EXPECT_TRUE(showsText(item("messageList"), QStringLiteral("已读 3 人")));

    // Everyone muted and the reader no admin: the banner takes the input's place.
    c->onGroupSettings({{"groupId", group}, {"conversationId", group}, {"muteAll", true}});
    ASSERT_TRUE(c->isInputBlockedByMute());
    ASSERT_TRUE(waitUntil([&] { return item("mutedInputBanner") != nullptr; }));
    EXPECT_EQ(item("composerInput"), nullptr);
    EXPECT_EQ(item("mutedInputText")->property("text").toString(), QStringLiteral("🔕 全员禁言中，仅管理员可发言"));
}

// Every kind of message is drawn by its own bubble in the chat's list;
// none falls back to a placeholder text.
TEST_F(ChatPageViewTest, EveryKindOfMessageRendersWithItsBubble) {
    window->resize(900, 2600);
    struct Kind {
        QString id;
        int contentType;
        QString content;
        bool mine;
        bool recalled;
        QString part;      // an item the row must show
        QString partText;  // its text, where it says something
    };
    const QList<Kind> kinds{
        {"k_text", 0, "看 https://example.com/a", false, false, "linkifiedText", {}},
        {"k_image",
         1,
         R"({"url":"https://127.0.0.1:9/a.png","width":200,"height":100})",
         false,
         false,
         "remoteMediaPicture",
         {}},
        {"k_secret",
         1,
         R"({"url":"https://127.0.0.1:9/b.bin","width":200,"height":100,"encrypted":{"keyId":"k1","alg":"A256GCM"}})",
         true,
         false,
         "remoteMediaPicture",
         {}},
        {"k_voice", 2, R"({"url":"voice/a.m4a","duration":5})", false, false, "voiceBubble", {}},
        {"k_video", 3, R"({"url":"https://127.0.0.1:9/v.mp4"})", false, false, "videoBubble", {}},
        {"k_file", 4, R"({"url":"https://127.0.0.1:9/r.pdf","name":"报告.pdf","size":2048})", true, false, "fileName",
         "报告.pdf"},
        {"k_call", 5, R"({"callType":0,"duration":65,"reason":"completed"})", false, false, "callStatus",
         "通话时长 01:05"},
        {"k_dice", 8, R"({"type":"dice","value":4})", true, false, "diceFace", {}},
        {"k_md", 17, "## 周报\n\n- [x] 完成", false, false, "markdownBody", {}},
        {"k_recall", 0, "撤回前的话", false, true, "noticeText", "对方撤回了一条消息"},
        {"k_tip", 6, "演示用户二 拍了拍你", false, false, "noticeText", "演示用户二 拍了拍你"},
    };
    seed(conv, 0, kinds.size(), 0, {}, QString::number(peer.userId));
    QVariantList stored;
    for (int i = 0; i < kinds.size(); ++i) {
        const Kind& k = kinds.at(i);
        stored.append(QVariantMap{{"id", k.id},
                                  {"conversationId", conv},
                                  {"seqId", i + 1},
                                  {"senderId", QString::number(k.mine ? account.userId : peer.userId)},
                                  {"senderName", k.mine ? QString() : QStringLiteral("演示用户二")},
                                  {"content", k.content},
                                  {"contentType", k.contentType},
                                  {"isRecalled", k.recalled},
                                  {"createdAt", QDateTime::currentMSecsSinceEpoch() - 1000 * (kinds.size() - i)}});
    }
    runTask(db->messages().upsertMessages(stored));
    QVariantMap conversation = direct();
    conversation.insert("name", "演示用户二");
    show(conversation);
    page->setSize(window->size());
    ASSERT_TRUE(waitUntil([&] { return listCount() == int(kinds.size()); }));
    for (const Kind& k : kinds) {
        QQuickItem* row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = item("chatMessage_" + k.id)) != nullptr; })) << k.id.toStdString();
        QQuickItem* part = findNamed(row, k.part);
        ASSERT_NE(part, nullptr) << k.id.toStdString() << " lacks " << k.part.toStdString();
        if (!k.partText.isEmpty()) {
            EXPECT_EQ(part->property("text").toString(), k.partText) << k.id.toStdString();
        }
        EXPECT_FALSE(showsText(row, QStringLiteral("[消息]"))) << k.id.toStdString();
        // Notices carry no delivery mark; every other row has one.
        EXPECT_EQ(findNamed(row, "messageStatusIndicator") != nullptr, !k.part.startsWith("notice"))
            << k.id.toStdString();
    }
    // Pictures come through the media image provider, enciphered ones by
    // their descriptor.
    const auto pictureSource = [&](const QString& id) {
        QQuickItem* picture =
            findNamed(findNamed(item("chatMessage_" + id), "remoteMediaPicture"), "encryptedMediaPicture");
        return picture ? picture->property("source").toString() : QString();
    };
    EXPECT_TRUE(pictureSource("k_image").startsWith("image://qvmedia/plain/"))
        << pictureSource("k_image").toStdString();
    EXPECT_TRUE(pictureSource("k_secret").startsWith("image://qvmedia/enc/f/"))
        << pictureSource("k_secret").toStdString();
    EXPECT_EQ(findNamed(item("chatMessage_k_dice"), "diceFace")->property("label").toString(),
              QStringLiteral("骰子 4 点"));
    EXPECT_NE(findNamed(item("chatMessage_k_file"), "fileMessageCard"), nullptr);
    // The text delegate keeps its plain roles.
    EXPECT_EQ(rowValue(int(kinds.size()) - 1, "content").toString(), QStringLiteral("看 https://example.com/a"));
    saveArtefact("chat_page_kinds.png");

    // A tap on a picture opens the viewer over the loaded pictures and
    // videos, oldest first, at it; the enciphered one shown by the source
    // its row shows, not by its address, which holds only cipher.
    click(findNamed(item("chatMessage_k_secret"), "imageBubble"));
    ASSERT_TRUE(waitUntil([&] { return host()->property("pushed").toList().size() == 1; }));
    QObject* viewer = host()->property("pushed").toList().first().value<QObject*>();
    ASSERT_NE(viewer, nullptr);
    QObject* viewerState = viewer->property("viewer").value<QObject*>();
    ASSERT_NE(viewerState, nullptr);
    QStringList ids;
    for (const QVariant& v : viewerState->property("items").toList()) ids << v.toMap().value("messageId").toString();
    EXPECT_EQ(ids, (QStringList{"k_image", "k_secret", "k_video"}));
    EXPECT_EQ(viewerState->property("initialIndex").toInt(), 1);
    EXPECT_EQ(viewerState->property("counterText").toString(), QStringLiteral("2 / 3"));
    QString shown;
    QMetaObject::invokeMethod(viewerState, "pictureSource", Q_RETURN_ARG(QString, shown), Q_ARG(int, 1));
    EXPECT_EQ(shown, pictureSource("k_secret"));
    delete viewer;

    // Multi-select: every row gets its check box; a tap on a row selects
    // it, and a change of the selection rebuilds only the rows it touches.
    state->enterSelectionMode("k_text");
    ASSERT_TRUE(waitUntil([&] { return findNamed(item("chatMessage_k_call"), "selectionCheckbox") != nullptr; }));
    const int built = state->messageModel()->decorations();
    click(findNamed(item("chatMessage_k_call"), "callRecordBubble"));
    ASSERT_TRUE(waitUntil([&] { return state->isSelected("k_call"); }));
    EXPECT_EQ(state->messageModel()->decorations(), built + 1);
    EXPECT_EQ(state->selectedIds(), (QStringList{"k_text", "k_call"}));
    state->exitSelectionMode();
    ASSERT_TRUE(waitUntil([&] { return findNamed(item("chatMessage_k_call"), "selectionCheckbox") == nullptr; }));
}

// Two pinned messages, one loaded and one not: the bar counts them,
// expands, jumps to the loaded one (highlighted), reopens the chat at the
// other one, and unpins through the server.
TEST_F(ChatPageViewTest, PinnedBarJumpsReopensAndUnpins) {
    seedBoth({1, 2, 3}, 3);
    const QVariantList pinned{
        QVariantMap{{"messageId", "pin-2"},
                    {"seqId", 2},
                    {"senderName", "演示用户二"},
                    {"contentType", 0},
                    {"content", "text 2"}},
        QVariantMap{{"messageId", "pin-99"}, {"seqId", 99}, {"contentType", 1}, {"content", "{}"}},
    };
    runTask(db->conversations().savePinnedMessages(conv, pinned));
    QStringList unpinned;
    QObject::connect(realtime.get(), &server::RealtimeServer::frameReceived, realtime.get(),
                     [&](qint64, const QVariantMap& frame) {
                         if (frame.value("type").toString() == "unpin_message")
                             unpinned.append(frame.value("messageId").toString());
                     });
    // Chat pages come from the one builder every opener uses.
    const auto chatPages = std::make_shared<test::FakeChatPageFactory>();
    ui::PageServices::installOn(&engine).chatPages = chatPages;
    chatPages->answer = [this](const QVariantMap& args, const QString& key, bool) -> QVariant {
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/ChatPage/qml/ChatPage.qml")));
        QObject* made = component.createWithInitialProperties({{"conversation", args},
                                                               {"pageKey", key},
                                                               {"jumpTargetSeqId", args.value("jumpToSeqId")},
                                                               {"inDetailPane", !key.isEmpty()}});
        if (made) QQmlEngine::setObjectOwnership(made, QQmlEngine::JavaScriptOwnership);
        return QVariant::fromValue(made);
    };
    show(direct());
    ASSERT_TRUE(waitUntil([&] { return listCount() == 3 && item("pinnedMessagesBar") != nullptr; }));
    QQuickItem* bar = item("pinnedMessagesBar");
    // Taps wait for the bar's size animation to end with the target shown.
    const auto tap = [&](const std::function<QQuickItem*()>& find) {
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem* target = find();
            if (!target) return false;
            // The column lays out its rows when polished, before the frame.
            polishAll(bar);
            const QPointF centre = target->mapToItem(bar, {target->width() / 2, target->height() / 2});
            return bar->property("settled").toBool() && centre.y() > 0 && centre.y() < bar->height();
        }));
        click(find());
    };
    const auto named = [&](const char* name) { return [this, name] { return item(name); }; };
    EXPECT_EQ(item("pinnedTitle")->property("text").toString(), QStringLiteral("2条置顶消息"));
    EXPECT_EQ(item("pinnedPreview")->property("text").toString(), QStringLiteral("text 2"));
    ASSERT_NE(item("pinnedExpandArrow"), nullptr);

    tap(named("pinnedCollapsedRow"));
    ASSERT_TRUE(waitUntil([&] { return item("pinnedEntry_1") != nullptr; }));
    tap(named("pinnedEntry_0"));
    ASSERT_TRUE(waitUntil([&] { return !state->controller()->highlightedMessageId().isEmpty(); }));
    const int listed = state->messageModel()->indexOfSeq(2);
    EXPECT_EQ(state->messageModel()->indexOfId(state->controller()->highlightedMessageId()), listed);
    EXPECT_EQ(item("pinnedEntry_0"), nullptr);  // collapsed again

    tap(named("pinnedCollapsedRow"));
    ASSERT_TRUE(waitUntil([&] { return item("pinnedEntry_1") != nullptr; }));
    tap([this] { return findNamed(item("pinnedEntry_0"), "pinnedEntryUnpin"); });
    ASSERT_TRUE(waitUntil([&] { return unpinned == QStringList{"pin-2"}; }));
    tap(named("pinnedEntry_1"));
    // Not loaded: a chat page opened at its seqId, here as a route.
    ASSERT_TRUE(waitUntil([&] { return host()->property("pushed").toList().size() == 1; }));
    QObject* reopened = host()->property("pushed").toList().first().value<QObject*>();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->objectName(), QStringLiteral("chatPage"));
    EXPECT_EQ(reopened->property("jumpTargetSeqId").toInt(), 99);
    // It outlives the page it came from, which it takes the place of: its
    // own controller goes on opening the conversation.
    const QPointer<QObject> kept(reopened);
    delete page;
    page = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(kept.isNull());
    const auto* reopenedState = reopened->property("pageState").value<ui::ChatPageState*>();
    ASSERT_NE(reopenedState, nullptr);
    EXPECT_NE(reopenedState->controller(), nullptr);
    delete reopened;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Pages the features would register, made from a file of the test: each
// shows which page it is and keeps what it was opened with.
class ChatHeaderRoutingTest : public ChatPageViewTest {
protected:
    void SetUp() override {
        ChatPageViewTest::SetUp();
        ui::FeaturePages::clearForTests();
    }
    void TearDown() override {
        ui::FeaturePages::clearForTests();
        ChatPageViewTest::TearDown();
    }
    // The calls the chat starts, each as (type, user id), on the engine of
    // the pages made afterwards.
    void recordCalls(QList<std::pair<int, QString>>* calls) {
        struct Recorder : ui::CallStarter {
            explicit Recorder(QList<std::pair<int, QString>>* calls) : calls(calls) {}
            void startCall(QString userId, int callType, QString, QString) override {
                calls->append({callType, userId});
            }
            QList<std::pair<int, QString>>* calls;
        };
        ui::PageServices::installOn(&engine).calls = std::make_shared<Recorder>(calls);
    }
    void registerFake(const QString& name, const QString& properties) {
        const QString path = pages.filePath(name + ".qml");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("import QtQuick\nItem { objectName: \"%1\"; %2 }\n").arg(name, properties).toUtf8());
        file.close();
        ui::FeaturePages::registerPage(name, QUrl::fromLocalFile(path));
    }
    QObject* pushedRoute(int i) {
        const QVariantList routes = host()->property("pushed").toList();
        return i < routes.size() ? routes.at(i).value<QObject*>() : nullptr;
    }
    int routeCount() { return int(host()->property("pushed").toList().size()); }

    QTemporaryDir pages;
};

TEST_F(ChatHeaderRoutingTest, GroupDetailsOpenTheGroupInfoInThePane) {
    registerFake("groupInfo", "property var conversation");
    registerFake("userProfile", "property string userId");
    ui::DetailPaneController pane;
    host()->setProperty("detailPaneController", QVariant::fromValue(&pane));
    window->resize(1200, 700);
    const QString group = QStringLiteral("grp_hdr");
    seed(group, 1, 0, 0, {});
    show({{"id", group}, {"type", 1}, {"groupName", "演示群"}, {"memberCount", 3}});
    page->setSize(window->size());
    ASSERT_NE(item("chatDetailsButton"), nullptr);
    EXPECT_EQ(item("chatCallButton"), nullptr);  // groups have no phone button
    click(item("chatDetailsButton"));
    ASSERT_EQ(pane.depth(), 1);
    auto* opened = pane.top().value<QObject*>();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->objectName(), QStringLiteral("groupInfo"));
    EXPECT_EQ(opened->property("conversation").toMap().value("id").toString(), group);
    EXPECT_EQ(routeCount(), 0);
    // The title of a group opens nothing.
    click(item("chatTitle"));
    EXPECT_EQ(pane.depth(), 1);
    host()->setProperty("detailPaneController", QVariant());
}

TEST_F(ChatHeaderRoutingTest, OneToOneOpensTheProfileAsARouteAndCallsThroughTheSheet) {
    // Nothing registered: no details button, and no phone without a call feature.
    seedBoth({1, 2}, 2);
    window->resize(500, 700);
    show(direct(), false);
    page->setSize(window->size());
    ASSERT_NE(item("chatTitle"), nullptr);
    EXPECT_EQ(item("chatDetailsButton"), nullptr);
    EXPECT_EQ(item("chatCallButton"), nullptr);
    delete page;
    page = nullptr;

    registerFake("userProfile", "property string userId");
    QList<std::pair<int, QString>> calls;
    recordCalls(&calls);
    show(direct(), false);
    page->setSize(window->size());
    ASSERT_TRUE(waitUntil([&] { return listCount() == 2; }));
    const QString peerId = QString::number(peer.userId);
    // Narrow: the details button (no details page registered) and the
    // title both open the peer's profile as routes.
    click(item("chatDetailsButton"));
    ASSERT_EQ(routeCount(), 1);
    EXPECT_EQ(pushedRoute(0)->objectName(), QStringLiteral("userProfile"));
    EXPECT_EQ(pushedRoute(0)->property("userId").toString(), peerId);
    click(item("chatTitle"));
    ASSERT_EQ(routeCount(), 2);
    EXPECT_EQ(pushedRoute(1)->property("userId").toString(), peerId);

    // The phone button asks voice or video; cancel starts nothing.
    struct Pick {
        QString action;
        QList<std::pair<int, QString>> calls;
    };
    const QList<Pick> picks{
        {"callSheetCancel", {}}, {"callSheetVideo", {{1, peerId}}}, {"callSheetVoice", {{1, peerId}, {0, peerId}}}};
    for (const Pick& pick : picks) {
        click(item("chatCallButton"));
        ASSERT_TRUE(waitUntil([&] { return item(pick.action) != nullptr; })) << pick.action.toStdString();
        click(item(pick.action));
        ASSERT_TRUE(waitUntil([&] { return item("callSheetVoice") == nullptr; })) << pick.action.toStdString();
        EXPECT_EQ(calls, pick.calls) << pick.action.toStdString();
    }
}

TEST_F(ChatHeaderRoutingTest, ACallWithoutAKnownPeerSaysSo) {
    QList<std::pair<int, QString>> calls;
    recordCalls(&calls);
    seed(conv, 0, 0, 0, {});
    show({{"id", conv}, {"type", 0}, {"isFriend", true}});
    ASSERT_NE(state->controller(), nullptr);
    ui::AppToast::instance().setOverlayAvailable(true);
    state->startCall(0);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(ui::AppToast::instance().message(), QStringLiteral("无法获取对方用户信息，请返回重新进入聊天"));
    ui::AppToast::instance().dismiss();
    ui::AppToast::instance().setOverlayAvailable(false);
}

}  // namespace
}  // namespace qv::test
