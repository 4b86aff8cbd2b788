#include <gtest/gtest.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "chat_controller_fixture.h"
#include "ui/chat_page/chat_page_state.h"

namespace qv::test {
namespace {

const char* kChatPageHost = R"(
import QtQuick
Window { visible: true; width: 900; height: 700; color: "white" }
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
    void show(const QVariantMap& conversation) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quorvane/ChatPage/qml/ChatPage.qml")));
        QObject* made = component.createWithInitialProperties({{"conversation", conversation}, {"inDetailPane", true}});
        ASSERT_NE(made, nullptr) << component.errorString().toStdString();
        page = qobject_cast<QQuickItem*>(made);
        page->setParentItem(window->contentItem());
        page->setSize(window->size());
        state = page->property("pageState").value<ui::ChatPageState*>();
        ASSERT_NE(state, nullptr);
    }
    QQuickItem* item(const QString& name) { return findNamed(window->contentItem(), name); }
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

TEST_F(ChatPageViewTest, GroupRowsShowTheirReadCountsAndTheMuteBanner) {
    const QString group = QStringLiteral("grp_view");
    seed(group, 1, 2, 0, {1, 2});  // seq 2 is the reader's own
    show({{"id", group}, {"type", 1}, {"groupName", "演示群"}, {"memberCount", 4}});
    ASSERT_TRUE(waitUntil([&] { return listCount() == 2; }));
    EXPECT_EQ(item("chatTitle")->property("text").toString(), QStringLiteral("演示群(4)"));
    ASSERT_TRUE(rowValue(0, "isMe").toBool());
    ChatMessageController* c = state->controller();
    c->onGroupRead({{"conversationId", group},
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

}  // namespace
}  // namespace qv::test
