#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/base/clock.h"
#include "im/content/content_types.h"
#include "ui/messages/clipboard_text.h"
#include "ui/messages/code_block_viewer_state.h"
#include "ui/kit/app_toast.h"
#include "ui/messages/message_list_model.h"
#include "ui/messages/message_row.h"

namespace qv::ui {
namespace {

QVariantMap groupChat() { return {{"type", 1}, {"id", "g1"}, {"conversationId", "g1"}}; }
QVariantMap directChat() { return {{"type", 0}, {"id", "d1"}, {"avatar", "https://a/peer.png"}}; }

QVariantMap rowOf(const QVariantMap& message, const QVariantMap& conversation, qint64 peerRead = 0,
                  const QString& me = "me") {
    MessageListModel model;
    model.setConversation(conversation);
    model.setMyUserId(me);
    model.setPeerReadSeqId(peerRead);
    model.setMessages({message});
    return model.rowAt(0);
}

TEST(MessageRowTest, SenderLineMentionMarkAndBadge) {
    struct Case {
        const char* note;
        QVariantMap message;
        bool senderLine;
        const char* badge;
        bool mentionsMe;
    } cases[] = {
        {"owner", {{"id", "1"}, {"senderName", "甲"}, {"senderRole", 2}}, true, "群主", false},
        {"owner as a real number", {{"id", "1"}, {"senderName", "甲"}, {"senderRole", 2.0}}, true, "群主", false},
        {"admin", {{"id", "1"}, {"senderName", "甲"}, {"senderRole", 1}}, true, "管理员", false},
        {"unknown role", {{"id", "1"}, {"senderName", "甲"}, {"senderRole", 3}}, true, "", false},
        {"mentions me", {{"id", "1"}, {"senderName", "甲"}, {"mentions", QVariantList{"x", "me"}}}, true, "", true},
        {"mentions as text is no list", {{"id", "1"}, {"senderName", "甲"}, {"mentions", "me"}}, true, "", false},
        {"empty name: no line at all",
         {{"id", "1"}, {"senderName", ""}, {"senderRole", 2}, {"mentions", QVariantList{"me"}}},
         false,
         "群主",
         true},
        {"own message", {{"id", "1"}, {"isMe", true}, {"senderName", "我"}}, false, "", false},
    };
    for (const Case& c : cases) {
        QVariantMap m = c.message;
        m.insert("text", "hello");
        const QVariantMap row = rowOf(m, groupChat());
        EXPECT_EQ(row.value("showSenderLine").toBool(), c.senderLine) << c.note;
        EXPECT_EQ(row.value("roleBadge").toString(), QString::fromUtf8(c.badge)) << c.note;
        EXPECT_EQ(row.value("mentionsMe").toBool(), c.mentionsMe) << c.note;
    }
    // Mentions count only in groups; they tint the bubble amber.
    EXPECT_FALSE(rowOf({{"id", "1"}, {"text", "x"}, {"mentions", QVariantList{"me"}}}, directChat())
                     .value("mentionsMe")
                     .toBool());
    const QVariantMap tinted =
        rowOf({{"id", "1"}, {"text", "x"}, {"senderName", "a"}, {"mentions", QVariantList{"me"}}}, groupChat());
    EXPECT_EQ(tinted.value("bubbleColor"), "#FFF3E0");
    EXPECT_EQ(tinted.value("textColor"), "#4E2700");
    // A plain one names no colour, so that its bubble takes the theme's
    // (dark in the dark theme) instead of a light value.
    const QVariantMap plain = rowOf({{"id", "1"}, {"text", "x"}, {"senderName", "a"}}, groupChat());
    EXPECT_FALSE(plain.contains("bubbleColor"));
    EXPECT_FALSE(plain.contains("textColor"));
}

TEST(MessageRowTest, DeliveryStateOfOwnMessages) {
    struct Case {
        const char* note;
        QVariantMap message;
        QVariantMap conversation;
        qint64 peerRead;
        const char* kind;
    } cases[] = {
        {"no seqId counts as 0: read at 0", {{"id", "1"}, {"isMe", true}}, directChat(), 0, "read"},
        {"pending is never read",
         {{"id", "1"}, {"isMe", true}, {"seqId", PENDING_SEQ_ID}},
         directChat(),
         PENDING_SEQ_ID,
         "sending"},
        {"failed wins",
         {{"id", "1"}, {"isMe", true}, {"seqId", PENDING_SEQ_ID}, {"sendFailed", true}},
         directChat(),
         0,
         "failed"},
        {"sent, not read", {{"id", "1"}, {"isMe", true}, {"seqId", 9}}, directChat(), 8, "sent"},
        {"read", {{"id", "1"}, {"isMe", true}, {"seqId", 9}}, directChat(), 9, "read"},
        {"group", {{"id", "1"}, {"isMe", true}, {"seqId", 9}}, groupChat(), 100, "groupRead"},
        {"others' messages have no mark", {{"id", "1"}, {"seqId", 9}}, directChat(), 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowOf(c.message, c.conversation, c.peerRead).value("statusKind").toString(),
                  QString::fromUtf8(c.kind))
            << c.note;
    }
    MessageListModel model;
    model.setConversation(groupChat());
    model.setMessages({QVariantMap{{"id", "1"}, {"isMe", true}, {"seqId", 3}}});
    EXPECT_EQ(model.rowAt(0).value("statusText"), "未读");
    model.setGroupReadCounts({{"1", 4}});
    EXPECT_EQ(model.rowAt(0).value("statusText"), "已读 4 人");
}

TEST(MessageRowTest, NoticeRowsTakeNoGestures) {
    MessageListModel model;
    model.setConversation(groupChat());
    model.setMultiSelectMode(true);
    model.setMessages({QVariantMap{{"id", "r"}, {"isRecalled", true}, {"isSilentRecall", true}, {"isMe", true}},
                       QVariantMap{{"id", "s"}, {"contentType", 6}, {"content", "群公告已更新"}},
                       QVariantMap{{"id", "c"}, {"contentType", 13}, {"content", "{\"name\":\"x\"}"}}});
    EXPECT_EQ(model.rowAt(0).value("noticeText"), "已无痕撤回");
    EXPECT_EQ(model.rowAt(1).value("noticeText"), "群公告已更新");
    EXPECT_FALSE(model.rowAt(0).contains("showCheckbox"));
    QSignalSpy toggled(&model, &MessageListModel::selectionToggled);
    QSignalSpy menus(&model, &MessageListModel::menuRequested);
    QSignalSpy cards(&model, &MessageListModel::cardRequested);
    model.tapRow(0);
    model.tapRow(1);
    model.requestMenu(0, 1, 1);
    EXPECT_EQ(toggled.count(), 0);
    // In multi-select a tap toggles, also on a card; secondary clicks do nothing.
    model.tapRow(2);
    model.requestMenu(2, 1, 1);
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(menus.count(), 0);
    EXPECT_EQ(cards.count(), 0);
    model.setMultiSelectMode(false);
    model.tapRow(2);
    ASSERT_EQ(cards.count(), 1);
    EXPECT_EQ(cards.first().at(0).toMap().value("name"), "x");
    EXPECT_EQ(cards.first().at(1), "c");
    model.requestMenu(2, 3, 4);
    EXPECT_EQ(menus.count(), 1);
}

TEST(MessageRowTest, SelectionColourWinsOverTheHighlight) {
    MessageListModel model;
    model.setMessages({QVariantMap{{"id", "1"}, {"text", "x"}}});
    model.setHighlightedId("1");
    EXPECT_EQ(model.rowAt(0).value("rowBackground"), "#73FFE082");
    model.setSelectedIds({"1"});
    EXPECT_EQ(model.rowAt(0).value("rowBackground"), "#1F1A6DFF");
}

TEST(MessageRowTest, AvatarTapsAndMentions) {
    MessageListModel model;
    model.setConversation(groupChat());
    model.setMyUserId("me");
    model.setMessages({QVariantMap{{"id", "1"}, {"senderId", "u2"}, {"senderName", "  "}, {"text", "a"}},
                       QVariantMap{{"id", "2"}, {"senderId", "me"}, {"isMe", true}, {"text", "b"}},
                       QVariantMap{{"id", "3"}, {"senderName", "nobody"}, {"text", "c"}}});
    QSignalSpy mentions(&model, &MessageListModel::mentionRequested);
    QSignalSpy profiles(&model, &MessageListModel::profileRequested);
    QSignalSpy own(&model, &MessageListModel::ownProfileRequested);
    QSignalSpy toasts(&model, &MessageListModel::toastRequested);
    model.holdAvatar(0);
    ASSERT_EQ(mentions.count(), 1);
    EXPECT_EQ(mentions.first().at(1), "u2");  // a blank name mentions by id
    model.holdAvatar(1);
    model.holdAvatar(2);
    EXPECT_EQ(mentions.count(), 1);

    // Add-friend rule 1 (the default): only the owner opens members.
    model.setProperty("isGroupAdminOrOwner", true);
    model.tapAvatar(0);
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts.first().at(0), "该群不允许添加好友");
    model.setProperty("isGroupOwner", true);
    model.tapAvatar(0);
    ASSERT_EQ(profiles.count(), 1);
    EXPECT_EQ(profiles.first().at(1), "g1");
    model.tapAvatar(1);
    EXPECT_EQ(own.count(), 1);
    model.tapAvatar(2);  // no sender id
    EXPECT_EQ(profiles.count(), 1);

    MessageListModel direct;
    direct.setConversation(directChat());
    direct.setMessages({QVariantMap{{"id", "1"}, {"senderId", "peer"}, {"senderName", "P"}, {"text", "a"}}});
    QSignalSpy directMentions(&direct, &MessageListModel::mentionRequested);
    QSignalSpy directProfiles(&direct, &MessageListModel::profileRequested);
    direct.holdAvatar(0);
    direct.tapAvatar(0);
    EXPECT_EQ(directMentions.count(), 0);
    ASSERT_EQ(directProfiles.count(), 1);
    EXPECT_EQ(directProfiles.first().at(1), "");
    EXPECT_EQ(direct.rowAt(0).value("avatarUrl"), "https://a/peer.png");
}

TEST(MessageRowTest, LinksOpenOnlyForWebAddresses) {
    MessageListModel model;
    QSignalSpy links(&model, &MessageListModel::linkRequested);
    EXPECT_TRUE(model.openLink("https://example.com"));
    EXPECT_FALSE(model.openLink("javascript:alert(1)"));
    EXPECT_FALSE(model.openLink("file:///etc/passwd"));
    EXPECT_FALSE(model.openLink("smb://host/x"));
    EXPECT_EQ(links.count(), 1);
    // Text is escaped; a link whose address the parser rejects stays text.
    // The markup names each link by its place among the addresses kept
    // beside it, so an address with "&" opens exactly as written.
    model.setMessages(
        {QVariantMap{{"id", "1"}, {"text", "a <b> http://x.cn/?q=1&r=2 http://y.cn/\"x file:///etc\nend"}}});
    EXPECT_EQ(model.rowAt(0).value("bodyHtml").toString(),
              QStringLiteral("a &lt;b&gt; <a href=\"0\">http://x.cn/?q=1&amp;r=2</a> "
                             "http://y.cn/&quot;x file:///etc<br>end"));
    EXPECT_EQ(model.rowAt(0).value("linkUrls").toStringList(), QStringList{"http://x.cn/?q=1&r=2"});
    // Markdown links too.
    model.setMessages(
        {QVariantMap{{"id", "2"}, {"contentType", 17}, {"text", "[a](https://a.cn/?x=1&y=2) **b** https://b.cn/"}}});
    EXPECT_EQ(model.rowAt(0).value("linkUrls").toStringList(), (QStringList{"https://a.cn/?x=1&y=2", "https://b.cn/"}));
    EXPECT_TRUE(model.rowAt(0)
                    .value("markdownBlocks")
                    .toList()
                    .value(0)
                    .toMap()
                    .value("html")
                    .toString()
                    .contains("<a href=\"1\">"));
}

// A received text longer than a bubble lays out in a frame is shown cut,
// its end marked, never in the middle of a character; the row keeps the
// whole text (copying reads the message itself). A text at the bound, and
// anything this client can send, shows whole.
TEST(MessageRowTest, ATextLongerThanABubbleShowsCutWithItsEndMarked) {
    const QString note = QStringLiteral("（消息过长，仅显示前 %1 字，复制可得全文）");
    const QString atBound(kBubbleTextLimit, u'字');
    // An emoji written with two units across the bound.
    const QString straddling = QString(kBubbleTextLimit - 1, u'a') + QStringLiteral("😀") + QString(50, u'b');
    const QString longMarkdown = QStringLiteral("# 标题\n\n") + QString(3 * kBubbleTextLimit, u'长');
    MessageListModel model;
    model.setMessages({QVariantMap{{"id", "1"}, {"text", atBound}}, QVariantMap{{"id", "2"}, {"text", straddling}},
                       QVariantMap{{"id", "3"}, {"contentType", 17}, {"text", longMarkdown}}});

    const QVariantMap whole = model.rowAt(0);
    EXPECT_EQ(whole.value("bodyHtml").toString(), atBound);

    const QVariantMap cut = model.rowAt(1);
    EXPECT_EQ(cut.value("text").toString(), straddling);
    EXPECT_EQ(cut.value("bodyHtml").toString(),
              QString(kBubbleTextLimit - 1, u'a') + QStringLiteral("…<br>") + note.arg(kBubbleTextLimit - 1));

    const QVariantMap markdown = model.rowAt(2);
    EXPECT_EQ(markdown.value("text").toString(), longMarkdown);
    const QVariantList blocks = markdown.value("markdownBlocks").toList();
    ASSERT_GE(blocks.size(), 2);
    EXPECT_EQ(blocks.last().toMap().value("html").toString(), QStringLiteral("…") + note.arg(kBubbleTextLimit));
    qsizetype shown = 0;
    for (const QVariant& block : blocks) shown += block.toMap().value("html").toString().size();
    EXPECT_LT(shown, 2 * kBubbleTextLimit);
    // The conversation's one-line preview is bounded as well.
    EXPECT_EQ(messagePreviewText(longMarkdown, 0).size(), 501);
}

TEST(MessageRowTest, EmojiAreSetInTheColourFont) {
    const QString html = withEmojiFont(QStringLiteral("好😀👍🏽 a ❤️ 1&amp;2 👨‍👩‍👧"));
    const QString open = QStringLiteral("<font face=\"");
    EXPECT_EQ(html.count(open), 3) << html.toStdString();
    EXPECT_TRUE(html.startsWith(QStringLiteral("好<font face=")));
    // A joined family and a skin tone stay one run with their joiners.
    EXPECT_TRUE(html.contains(QStringLiteral("😀👍🏽</font>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("👨‍👩‍👧</font>")));
    EXPECT_TRUE(html.contains(QStringLiteral(" 1&amp;2 ")));
    EXPECT_EQ(withEmojiFont(QStringLiteral("plain text")), QStringLiteral("plain text"));
}

TEST(MessageRowTest, PicturesFromAPathLoadOnlyForOwnUnsentMessages) {
    const QString local = QStringLiteral("{\"url\":\"/home/me/a.png\",\"thumbnailUrl\":\"file:///home/me/t.png\"}");
    const QString web = QStringLiteral("{\"url\":\"https://cdn.x/a.png\"}");
    struct Case {
        const char* note;
        QVariantMap message;
        QString mediaUrl;
    } cases[] = {
        {"own, sending",
         {{"id", "1"}, {"isMe", true}, {"contentType", 1}, {"content", local}, {"seqId", double(PENDING_SEQ_ID)}},
         "/home/me/a.png"},
        {"own, failed",
         {{"id", "1"}, {"isMe", true}, {"contentType", 1}, {"content", local}, {"sendFailed", true}},
         "/home/me/a.png"},
        {"own, confirmed", {{"id", "1"}, {"isMe", true}, {"contentType", 1}, {"content", local}, {"seqId", 5}}, ""},
        {"a peer's", {{"id", "1"}, {"contentType", 1}, {"content", local}, {"seqId", 5}}, ""},
        {"a peer's video", {{"id", "1"}, {"contentType", 3}, {"content", local}, {"seqId", 5}}, ""},
        {"a web picture", {{"id", "1"}, {"contentType", 1}, {"content", web}, {"seqId", 5}}, "https://cdn.x/a.png"},
    };
    for (const Case& c : cases) {
        const QVariantMap row = rowOf(c.message, directChat());
        EXPECT_EQ(row.value("mediaUrl").toString(), c.mediaUrl) << c.note;
        EXPECT_EQ(row.value("mediaIsLocal").toBool(), c.mediaUrl.startsWith(u'/')) << c.note;
        // Nor does the network picture's source name the file.
        const QVariantMap media = row.value("media").toMap();
        EXPECT_EQ(media.value("url").toString(), c.mediaUrl) << c.note;
        if (c.mediaUrl.isEmpty()) {
            EXPECT_FALSE(media.contains("thumbnailUrl")) << c.note;
            EXPECT_EQ(row.value("posterUrl").toString(), QString()) << c.note;
        }
    }
}

TEST(MessageRowTest, StickersLoadOverTheWebOrFromTheSendersOwnPath) {
    const auto sticker = [](const char* url) { return QStringLiteral("{\"url\":\"%1\"}").arg(QLatin1String(url)); };
    const struct {
        const char* note;
        QVariantMap message;
        QString mediaUrl;
    } cases[] = {
        {"web",
         {{"id", "1"}, {"contentType", 8}, {"content", sticker("https://cdn.x/s.gif")}, {"seqId", 5}},
         "https://cdn.x/s.gif"},
        {"no scheme",
         {{"id", "1"}, {"contentType", 8}, {"content", sticker("//cdn.x/s.gif")}, {"seqId", 5}},
         "https://cdn.x/s.gif"},
        {"a peer's path", {{"id", "1"}, {"contentType", 8}, {"content", sticker("/home/me/s.png")}, {"seqId", 5}}, ""},
        {"own, sending",
         {{"id", "1"},
          {"isMe", true},
          {"contentType", 8},
          {"content", sticker("/home/me/s.png")},
          {"seqId", double(PENDING_SEQ_ID)}},
         "/home/me/s.png"},
    };
    for (const auto& c : cases) {
        const QVariantMap row = rowOf(c.message, directChat());
        EXPECT_EQ(row.value("mediaUrl").toString(), c.mediaUrl) << c.note;
        EXPECT_EQ(row.value("mediaIsLocal").toBool(), c.mediaUrl.startsWith(u'/')) << c.note;
    }
}

TEST(MessageRowTest, AvatarInitialsFollowTheListsNames) {
    MessageListModel model;
    model.setConversation({{"type", 0}, {"id", "d1"}, {"name", "小王"}, {"peer_remark", "王总"}});
    model.setMyUserId("me");
    model.setOwnAvatarUrl("https://a/me.png");
    model.setMessages({QVariantMap{{"id", "1"}, {"senderId", "p"}, {"text", "hi"}},
                       QVariantMap{{"id", "2"}, {"senderId", "me"}, {"isMe", true}, {"text", "yo"}}});
    EXPECT_EQ(model.rowAt(0).value("avatarName").toString(), QStringLiteral("王总"));
    EXPECT_EQ(model.rowAt(1).value("avatarUrl").toString(), QStringLiteral("https://a/me.png"));
    model.setConversation(groupChat());
    EXPECT_EQ(model.rowAt(0).value("avatarName").toString(), QString());  // the group's sender is unnamed here
}

TEST(MessageListModelTest, IdKeyedDiffWithoutResetAndCachedContent) {
    MessageListModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    const QVariantMap a{{"id", "a"}, {"contentType", 17}, {"text", "| x | y |\n|---|---|\n| 1 | 2 |"}};
    const QVariantMap b{{"id", "b"}, {"text", "b"}};
    const QVariantMap c{{"id", "c"}, {"text", "c"}};
    model.setMessages({c, b, a});
    EXPECT_EQ(model.contentBuilds(), 3);
    EXPECT_EQ(inserts.count(), 3);

    // A context change rebuilds rows, never the decoded content.
    model.setMyUserId("me");
    model.setSelectedIds({"b"});
    EXPECT_EQ(model.contentBuilds(), 3);
    EXPECT_TRUE(model.rowAt(1).value("isSelected").toBool());

    // New message at the newest end, one gone, one changed, one moved.
    QVariantMap b2 = b;
    b2.insert("text", "b edited");
    const QVariantMap d{{"id", "d"}, {"text", "d"}};
    changes.clear();
    model.setMessages({d, a, b2});
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removes.count(), 1);
    EXPECT_GE(moves.count(), 1);
    EXPECT_EQ(inserts.count(), 4);
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(model.contentBuilds(), 5);  // d and b2 only
    QStringList order;
    for (int i = 0; i < model.rowCount(); ++i) order << model.rowAt(i).value("messageId").toString();
    EXPECT_EQ(order, (QStringList{"d", "a", "b"}));
    EXPECT_EQ(model.rowAt(2).value("text"), "b edited");
    EXPECT_EQ(model.rowAt(1).value("markdownBlocks").toList().first().toMap().value("kind"), "table");
}

TEST(CodeBlockStateTest, CopiedForTwoSecondsAndSafeWhenRemoved) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    CodeBlockViewerState state;
    state.copyCode("a\tb");
    EXPECT_TRUE(state.copied());
    clock.advance(1500);
    state.copyCode("a\tb");  // a second copy starts the 2 s again
    clock.advance(1999);
    EXPECT_TRUE(state.copied());
    clock.advance(1);
    EXPECT_FALSE(state.copied());
    {
        CodeBlockViewerState removed;
        removed.copyCode("x");
    }
    clock.advance(5000);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

// The clipboard may refuse (another program holds it): the copy is tried
// once more 120 ms later and, refused again, reported as failed; a second
// try that succeeds reports the copy.
TEST(CodeBlockStateTest, ARefusedClipboardIsReportedAsAFailure) {
    ManualClock clock;
    ScopedClock scoped(&clock);
    const ClipboardTextWriter original = clipboardTextWriter();
    int attempts = 0;
    int refusals = 2;
    clipboardTextWriter() = [&](const QString&) { return ++attempts > refusals; };
    QStringList toasts;
    AppToast::instance().setOverlayAvailable(true);
    const auto connection = QObject::connect(&AppToast::instance(), &AppToast::changed, [&] {
        if (AppToast::instance().showing()) toasts << AppToast::instance().message();
    });
    CodeBlockViewerState state;
    state.copyCode("x");
    EXPECT_EQ(attempts, 1);
    clock.advance(120);
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(state.copied());
    EXPECT_EQ(toasts.value(0), "复制失败");

    attempts = 0;
    refusals = 1;
    toasts.clear();
    state.copyCode("x");
    clock.advance(120);
    EXPECT_TRUE(state.copied());
    EXPECT_EQ(toasts.value(0), "已复制");
    QObject::disconnect(connection);
    AppToast::instance().setOverlayAvailable(false);
    clipboardTextWriter() = original;
    clock.advance(5000);
}

}  // namespace
}  // namespace qv::ui
