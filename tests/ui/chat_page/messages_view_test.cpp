/*
 * Draws messages with the chat's own QML delegate in a real window and checks the items that come
 * out, found by object name, and in one test the drawn pixels. The fixture loads a small host
 * window with a list; show() opens a page and hands it to that window, whose bindings pass its
 * model to the list and its controller to the delegates. The rows appear only as the event loop
 * runs, so a test waits for them before it looks anything up. Pictures of the result are saved in
 * the artifact directory.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "im/content/content_types.h"
#include "support/test_support.h"
#include "ui/kit/app_theme.h"
#include "offline_chat_page_fixture.h"

namespace qv::test {
namespace {

using ui::AppTheme;
using ui::ChatPageState;

// A list like the chat page's, newest at the bottom, rows drawn by the
// chat's own delegate from the page's model, with every delegate built so
// that the whole conversation can be checked at once.
const char* kHost = R"(
import QtQuick
import Quorvane.ChatPage
Window {
    id: root
    width: 480; height: 2700; visible: true; color: "#FAFBFD"
    property ChatPageState pageState: null
    ListView {
        objectName: "messageList"
        anchors.fill: parent
        model: root.pageState !== null ? root.pageState.messageModel : null
        verticalLayoutDirection: ListView.BottomToTop
        cacheBuffer: 20000
        delegate: ChatMessageDelegate {
            width: ListView.view.width
            pageState: root.pageState
            controller: root.pageState !== null ? root.pageState.controller : null
        }
    }
}
)";

// Walks the visual tree depth first, so a parent comes before its children. Items that aren't
// visible, also because a parent is hidden, don't count as found. A null start gives an empty
// list, which lets a lookup inside a row that doesn't exist fail as an expectation and not crash.
QList<QQuickItem*> findAll(QQuickItem* from, const QString& name) {
    QList<QQuickItem*> found;
    if (!from) return found;
    if (from->objectName() == name && from->isVisible()) found << from;
    for (QQuickItem* child : from->childItems()) found << findAll(child, name);
    return found;
}

// The first match in the order of findAll, or null if there is none.
QQuickItem* findIn(QQuickItem* from, const QString& name) {
    const auto all = findAll(from, name);
    return all.isEmpty() ? nullptr : all.first();
}

class MessagesViewTest : public OfflineChatPageFixture {
protected:
    void SetUp() override {
        OfflineChatPageFixture::SetUp();
        // An error in the QML leaves the engine without root objects; the check below then ends
        // the set-up, and the test body isn't run.
        engine.loadData(kHost);
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_NE(window, nullptr);
        // The tests grab the window's picture, which needs a window that is really shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override {
        // The engine is a member and outlives this call, so its bindings must let go of the page
        // before the base fixture tears down. The window is null if the set-up stopped early.
        if (window) window->setProperty("pageState", QVariant::fromValue<QObject*>(nullptr));
        OfflineChatPageFixture::TearDown();
    }
    // The list shows a page opened on that conversation with the messages.
    ChatPageState& show(const QVariantMap& conversation, const QVariantList& messages) {
        ChatPageState& page = openPage(conversation, messages);
        // The assignment sets off the bindings in the host. The page reaches QML as a plain
        // QObject pointer and is matched there against the property's type.
        window->setProperty("pageState", QVariant::fromValue<QObject*>(&page));
        return page;
    }
    // Null until the list has built that row's delegate, and also for an id that isn't in the
    // list.
    QQuickItem* row(const QString& id) { return findIn(window->contentItem(), "messageRow_" + id); }
    // A missing item yields a text of its own, so that it can't pass for an item whose text is
    // empty.
    QString textOf(QQuickItem* item) { return item ? item->property("text").toString() : QStringLiteral("(missing)"); }

    // Holds the picture used by the pending message; the directory is deleted together with the
    // fixture.
    QTemporaryDir dir;
    QQmlApplicationEngine engine;
    // Belongs to the engine, which destroys it with its other root objects; never delete it here.
    QQuickWindow* window = nullptr;
};

// Puts one message of each sort into a single list, so that a delegate that picks the wrong
// bubble, or fails on one kind, shows up next to the others. Each row is then checked for the item
// that only its own kind should have.
TEST_F(MessagesViewTest, TwentyMixedRowsRenderEachWithItsBubble) {
    // The pending picture is the user's own and refers to a path on disk, so a real file has to be
    // there. Its size of 160 by 120 agrees with the one given in the message.
    const QString picture = dir.filePath("local.png");
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor("#7FB3FF"));
    ASSERT_TRUE(image.save(picture));

    // The reply brings its own copy of the quoted name and text, and the row rq is checked against
    // this copy.
    const QVariantMap reply{{"messageId", "t1"}, {"senderName", "小李"}, {"content", "原来的话"}, {"contentType", 0}};
    QVariantList messages{
        QVariantMap{{"id", "t1"},
                    {"seqId", 1},
                    {"senderId", "u2"},
                    {"senderName", "小李"},
                    {"senderRole", 2},
                    {"text", "大家好"},
                    {"time", "09:00"}},
        QVariantMap{{"id", "l1"},
                    {"seqId", 2},
                    {"senderId", "u3"},
                    {"senderName", "老王"},
                    {"text", "看 https://example.com/a 和 javascript:alert(1)"},
                    {"time", "09:01"}},
        QVariantMap{
            {"id", "md"},
            {"seqId", 3},
            {"senderId", "bot"},
            {"senderName", "机器人"},
            {"senderIsBot", true},
            {"contentType", 17},
            {"text",
             "## 报表\n\n| 项 | 值 |\n|---|---|\n| **a** | 1 |\n\n- [x] 完成\n- [ ] 待办\n\n![p](https://evil/p.png)"}},
        QVariantMap{
            {"id", "code"}, {"seqId", 4}, {"isMe", true}, {"text", "```sql\nSELECT *\tFROM t WHERE id = 1;\n```"}},
        QVariantMap{{"id", "rq"}, {"seqId", 5}, {"isMe", true}, {"text", "收到"}, {"replyTo", reply}},
        QVariantMap{{"id", "call"},
                    {"seqId", 6},
                    {"senderId", "u2"},
                    {"senderName", "小李"},
                    {"contentType", 5},
                    {"content", "{\"callType\":1,\"duration\":307,\"reason\":\"completed\"}"}},
        QVariantMap{{"id", "dice"},
                    {"seqId", 7},
                    {"isMe", true},
                    {"contentType", 8},
                    {"content", "{\"type\":\"dice\",\"value\":5}"}},
        QVariantMap{{"id", "pic"},
                    {"clientMessageId", "pic"},
                    {"seqId", PENDING_SEQ_ID},
                    {"isMe", true},
                    {"contentType", 1},
                    {"uploadProgress", 0.42},
                    {"text", QStringLiteral("{\"url\":\"%1\",\"width\":160.0,\"height\":120.0}").arg(picture)},
                    {"time", "上传中..."}},
        QVariantMap{{"id", "rc"}, {"seqId", 8}, {"isRecalled", true}, {"senderName", "老王"}},
        QVariantMap{{"id", "sys"}, {"seqId", 9}, {"contentType", 6}, {"content", "小李 邀请 老王 加入了群聊"}},
        QVariantMap{{"id", "bad"}, {"seqId", 10}, {"contentType", 1}, {"content", "{\"width\":3}"}},
        QVariantMap{{"id", "vid"}, {"seqId", 11}, {"contentType", 3}, {"content", "{\"url\":\"https://v/1.mp4\"}"}},
        QVariantMap{{"id", "ment"},
                    {"seqId", 12},
                    {"senderId", "u3"},
                    {"senderName", "老王"},
                    {"mentions", QVariantList{"me"}},
                    {"text", "@我 看一下"}},
        QVariantMap{{"id", "fail"},
                    {"clientMessageId", "fail"},
                    {"seqId", PENDING_SEQ_ID},
                    {"isMe", true},
                    {"sendFailed", true},
                    {"text", "没发出去"}},
        QVariantMap{{"id", "pend"},
                    {"clientMessageId", "pend"},
                    {"seqId", PENDING_SEQ_ID},
                    {"isMe", true},
                    {"text", "发送中"},
                    {"time", "刚刚"}},
        QVariantMap{{"id", "html"},
                    {"seqId", 13},
                    {"senderId", "u2"},
                    {"senderName", "小李"},
                    {"text", "<b>not bold</b> *but this is*"}},
        QVariantMap{
            {"id", "long"}, {"seqId", 14}, {"senderId", "u2"}, {"senderName", "小李"}, {"text", QString(300, u'长')}},
        QVariantMap{{"id", "silent"}, {"seqId", 15}, {"isRecalled", true}, {"isSilentRecall", true}},
        QVariantMap{{"id", "file"},
                    {"seqId", 16},
                    {"contentType", 4},
                    {"content", "{\"url\":\"https://f/a.pdf\",\"name\":\"a.pdf\",\"size\":10}"}},
        QVariantMap{{"id", "emoji"}, {"seqId", 17}, {"senderId", "u2"}, {"senderName", "小李"}, {"text", "😀👍"}},
    };
    ChatPageState& page = show({{"type", 1}, {"id", "g1"}}, messages);
    // Notices and the message with unusable content keep a row too, so none of the 20 may be
    // missing.
    ASSERT_EQ(page.messageModel()->rowCount(), 20);
    // The first and the last message given: with both built, the rows between them are taken to be
    // there as well.
    ASSERT_TRUE(test::waitUntil([&] { return row("t1") && row("emoji"); }));

    EXPECT_TRUE(findIn(row("t1"), "roleBadge"));
    EXPECT_EQ(textOf(findIn(row("t1"), "senderName")), "小李");
    EXPECT_TRUE(findIn(row("l1"), "linkifiedText"));
    // The markup names the link by its place; the address stays beside it.
    EXPECT_TRUE(textOf(findIn(row("l1"), "linkifiedText")).contains("<a href=\"0\">"));
    // The javascript address in the same text must stay plain text; only the https one gets an
    // anchor.
    EXPECT_FALSE(textOf(findIn(row("l1"), "linkifiedText")).contains("<a href=\"javascript"));
    EXPECT_TRUE(findIn(row("md"), "markdownTable"));
    EXPECT_TRUE(findIn(row("md"), "markdownBody"));
    QQuickItem* code = findIn(row("code"), "codeBlock");
    ASSERT_TRUE(code);
    // The label is the fence's language tag in capitals: "sql" becomes "SQL".
    EXPECT_EQ(textOf(findIn(code, "codeLanguage")), "SQL");
    EXPECT_EQ(textOf(findIn(code, "codeCopyLabel")), "复制");
    // The copy mark is a picture of our own (a symbol of a font may be
    // missing and draw a box); it must load.
    EXPECT_EQ(findIn(code, "codeCopyMark")->property("status").toInt(), 1);  // Image.Ready
    EXPECT_TRUE(findIn(row("rq"), "replyQuote"));
    EXPECT_EQ(textOf(findIn(row("rq"), "replyName")), "小李");
    EXPECT_EQ(textOf(findIn(row("rq"), "replyText")), "原来的话");
    // The duration is in seconds: 307 is 5 times 60 plus 7, shown as 05:07.
    EXPECT_EQ(textOf(findIn(row("call"), "callStatus")), "通话时长 05:07");
    EXPECT_EQ(textOf(findIn(row("call"), "callTitle")), "视频通话");
    EXPECT_TRUE(findIn(row("dice"), "diceBubble"));
    EXPECT_TRUE(findIn(row("pic"), "imageBubble"));
    // The progress is a fraction, so 0.42 has to show as 42%.
    EXPECT_EQ(textOf(findIn(row("pic"), "mediaUploadPercent")), "42%");
    EXPECT_EQ(textOf(findIn(row("rc"), "noticeText")), "\"老王\"撤回了一条消息");
    EXPECT_EQ(textOf(findIn(row("silent"), "noticeText")), "已无痕撤回");
    EXPECT_EQ(textOf(findIn(row("sys"), "noticeText")), "小李 邀请 老王 加入了群聊");
    // A notice was sent by nobody in particular and so has no delivery mark.
    EXPECT_FALSE(findIn(row("sys"), "messageStatusIndicator"));
    // A picture without a url is shown as its raw text.
    EXPECT_EQ(textOf(findIn(row("bad"), "linkifiedText")), "{&quot;width&quot;:3}");
    EXPECT_TRUE(findIn(row("vid"), "videoBubble"));
    EXPECT_TRUE(findIn(row("ment"), "mentionMark"));
    EXPECT_TRUE(findIn(row("fail"), "statusFailedMark"));
    EXPECT_TRUE(findIn(row("pend"), "statusMark_sending"));
    EXPECT_EQ(textOf(findIn(row("pend"), "statusTime")), "刚刚");
    EXPECT_TRUE(findIn(row("file"), "fileMessageCard"));
    EXPECT_EQ(textOf(findIn(row("file"), "fileName")), "a.pdf");
    // The asterisks make this text go through the Markdown item, and the tags in it must still
    // come out escaped, not as bold.
    EXPECT_TRUE(textOf(findIn(row("html"), "markdownText")).startsWith("&lt;b&gt;not bold&lt;/b&gt;"));

    // Saving an image doesn't create missing directories, so this has to come first.
    QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
    const QString shot = QStringLiteral(QV_TEST_ARTIFACT_DIR) + QStringLiteral("/message_rows.png");
    EXPECT_TRUE(window->grabWindow().save(shot));
}

// WCAG's relative luminance and contrast ratio of two opaque colours.
double luminance(const QColor& c) {
    // Undoes the sRGB curve for one channel between 0 and 1: a straight line near black, a power
    // above it.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
// The lighter colour always goes on top, so the order of the arguments doesn't matter. The result
// runs from 1 for equal colours to 21 for black and white, which is 1.05 / 0.05.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// A colour with its alpha laid over an opaque one.
QColor over(const QColor& top, const QColor& below) {
    // Each channel is weighted by the top's alpha: white at 0.5 over black gives 0.5. The lower
    // colour's alpha is ignored and the result is opaque, as contrast() requires.
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

// The quote block of a reply inside the user's own bubble reads in both
// themes: its name and text stand out from the panel as drawn by at
// least the 4.5:1 that small text needs, and the panel stands out from
// the bubble around it.
TEST_F(MessagesViewTest, TheQuoteInsideAnOwnBubbleIsLegibleInBothThemes) {
    const QVariantMap reply{{"messageId", "t1"}, {"senderName", "小李"}, {"content", "原来的话"}, {"contentType", 0}};
    show({{"type", 0}, {"id", "d1"}},
         {QVariantMap{{"id", "rq"}, {"seqId", 5}, {"isMe", true}, {"text", "收到"}, {"replyTo", reply}}});
    // The item pointers are looked up once, after the quote is built, and used for both themes, so
    // a change of theme has to recolour these items and not replace them.
    ASSERT_TRUE(test::waitUntil([&] { return findIn(row("rq"), "replyQuotePanel") != nullptr; }));
    QQuickItem* panel = findIn(row("rq"), "replyQuotePanel");
    QQuickItem* name = findIn(row("rq"), "replyName");
    QQuickItem* quote = findIn(row("rq"), "replyText");
    QQuickItem* bubble = findIn(row("rq"), "textBubble");
    ASSERT_TRUE(panel && name && quote && bubble);

    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The events are processed before the grab, so that changes posted by the switch of theme
        // have arrived when the window is drawn.
        AppTheme::instance().setDarkOverride(dark);
        QCoreApplication::processEvents();
        const QImage shot = window->grabWindow();
        QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
        // Saves the bubble with a margin of 8 around it, to have both themes at hand for a look by
        // eye.
        shot.copy(
                bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height())).toRect().adjusted(-8, -8, 8, 8))
            .save(QStringLiteral(QV_TEST_ARTIFACT_DIR) +
                  (dark ? "/own_reply_quote_dark.png" : "/own_reply_quote_light.png"));
        // Right of the texts, inside the panel's padding; and the bubble
        // right of the panel.
        const QColor drawnPanel =
            shot.pixelColor(panel->mapToScene(QPointF(panel->width() - 4, panel->height() / 2)).toPoint()).toRgb();
        // Sampled 4 from the right edge at half the height. Item positions are used directly as
        // pixel positions in the grabbed picture, which fits a device pixel ratio of 1.
        const QColor drawnBubble =
            shot.pixelColor(bubble->mapToScene(QPointF(bubble->width() - 4, bubble->height() / 2)).toPoint()).toRgb();
        for (QQuickItem* text : {name, quote}) {
            // The text's colour is read from its property, since the edges of drawn letters are
            // mixed with the background. If it is translucent it is first laid over the panel, to
            // get the colour the eye sees.
            const QColor shown = over(text->property("color").value<QColor>(), drawnPanel);
            EXPECT_GE(contrast(shown, drawnPanel), 4.5)
                << text->objectName().toStdString() << " " << shown.name().toStdString() << " on "
                << drawnPanel.name().toStdString();
        }
        // The panel is an area and not a text, so a much lower ratio than 4.5 is enough here.
        EXPECT_GE(contrast(drawnPanel, drawnBubble), 1.2)
            << drawnPanel.name().toStdString() << " in " << drawnBubble.name().toStdString();
    }
    // The theme is shared by the whole process; without this the dark override would stay on for
    // the tests that follow.
    AppTheme::instance().followSystem();
}

}  // namespace
}  // namespace qv::test
