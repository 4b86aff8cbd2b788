#include <gtest/gtest.h>

#include "app_fixture.h"
#include "server_control.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

using test::Client;
using test::storedRows;

// The details of demo1's chat with demo2 through the built client: the
// remark, the gallery, the search that opens the chat at a hit, and the
// clear (refused once, then done) checked in both stores.
class AppDetailsTest : public test::DemoClientTest {
protected:
    int storedCount(const QByteArray& where) {
        const auto rows =
            storedRows(homePath, "SELECT COUNT(*) FROM messages WHERE conversation_id = ? " + where, {d12});
        return rows.isEmpty() ? -1 : rows.first().value(0).toInt();
    }
    QString remarkIsNull() {
        const auto rows =
            storedRows(homePath, "SELECT peer_remark IS NULL, peer_remark FROM conversations WHERE id = ?", {d12});
        return rows.isEmpty() ? QString() : rows.first().join(QLatin1Char('|'));
    }
    void openDetails(Client& c) {
        ASSERT_EQ(c.ask("click chatDetailsButton"), "clicked");
        ASSERT_TRUE(c.waitFor("conversationDetailsPage"));
        ASSERT_TRUE(c.waitForAnswer("prop appNavigator busy", "value false"));
    }
    void saveRemark(Client& c, const QString& text) {
        ASSERT_EQ(c.ask("click detailsRemarkRow"), "clicked");
        ASSERT_TRUE(c.waitFor("remarkField"));
        ASSERT_TRUE(qv::test::enterText(c, QStringLiteral("remarkField"), text));
        ASSERT_EQ(c.ask("click remarkConfirm"), "clicked");
        ASSERT_TRUE(test::waitUntil([&] { return c.ask("find remarkField") == u"missing"; }));
    }
    void confirmClear(Client& c) {
        ASSERT_EQ(c.ask("click detailsClearHistory"), "clicked");
        ASSERT_TRUE(c.waitFor("clearHistoryConfirm"));
        ASSERT_EQ(c.ask("click clearHistoryConfirm"), "clicked");
    }
};

TEST_F(AppDetailsTest, RemarkGallerySearchAndClearFromTheChatsDetails) {
    // Two pictures from demo2 after the seeded texts.
    server.realtime.appendMessage(d12, server.demo2, R"({"url":"https://cdn.example/p1.jpg","width":10,"height":10})",
                                  {}, 1);
    server.realtime.appendMessage(d12, server.demo2, R"({"url":"https://cdn.example/p2.jpg","width":10,"height":10})",
                                  {}, 1);
    client = test::logIn(homePath, QStringLiteral("demo1"));
    ASSERT_FALSE(HasFailure());
    Client& c = *client;
    test::openChat(c, d12);
    ASSERT_TRUE(test::waitUntil([&] { return storedCount("AND content_type = 1") == 2; }, 15000));
    openDetails(c);
    EXPECT_EQ(c.value("prop detailsRemarkRowValue text"), "未设置");

    // A remark with spaces around it is kept without them, on the page, in
    // the store and on the server; an empty one is none (null) again.
    saveRemark(c, "  老王  ");
    EXPECT_EQ(c.value("prop detailsRemarkRowValue text"), "老王");
    EXPECT_EQ(c.value("prop detailsPeerName text"), "老王");
    EXPECT_TRUE(test::waitUntil([&] { return remarkIsNull() == u"0|老王"; })) << remarkIsNull().toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] { return server.realtime.settingsOf(server.demo1, d12).peerRemark.toString() == u"老王"; }));
    saveRemark(c, "");
    EXPECT_EQ(c.value("prop detailsRemarkRowValue text"), "未设置");
    EXPECT_TRUE(test::waitUntil([&] { return remarkIsNull() == u"1|"; })) << remarkIsNull().toStdString();
    EXPECT_TRUE(test::waitUntil([&] {
        const QVariant r = server.realtime.settingsOf(server.demo1, d12).peerRemark;
        return r.isValid() && r.isNull();
    }));
    saveRemark(c, "老王");

    // Pin and mute: the switches, the local row and the server.
    ASSERT_EQ(c.ask("click detailsPinSwitch"), "clicked");
    ASSERT_EQ(c.ask("click detailsMuteSwitch"), "clicked");
    EXPECT_EQ(c.value("prop detailsPinSwitch checked"), "true");
    EXPECT_TRUE(test::waitUntil([&] { return test::storedValue(homePath, d12, "pinned") == u"1"; }));
    EXPECT_TRUE(test::waitUntil([&] { return test::storedValue(homePath, d12, "muted") == u"1"; }));
    EXPECT_TRUE(test::waitUntil([&] {
        const auto s = server.realtime.settingsOf(server.demo1, d12);
        return s.pinned && s.muted;
    }));

    // The search finds the seeded text and opens the chat at it over the
    // details, with a back button.
    ASSERT_EQ(c.ask("click detailsSearchRow"), "clicked");
    ASSERT_TRUE(c.waitFor("conversationSearchField"));
    EXPECT_TRUE(c.waitFor("conversationSearchHint"));
    ASSERT_TRUE(qv::test::enterText(c, QStringLiteral("conversationSearchField"), QStringLiteral("周末")));
    ASSERT_TRUE(c.waitForAnswer("prop conversationSearchResults count", "value 1"));
    const auto seqRows = storedRows(homePath, "SELECT seq_id FROM messages WHERE conversation_id = ? AND content = ?",
                                    {d12, QStringLiteral("周末一起吃饭吗？")});
    ASSERT_EQ(seqRows.size(), 1);
    ASSERT_EQ(c.ask("clickrow conversationSearchResults 0"), "clicked");
    ASSERT_TRUE(test::waitUntil([&] { return c.value("prop chatPage jumpTargetSeqId") == seqRows.first().value(0); }))
        << c.value("prop chatPage jumpTargetSeqId").toStdString();
    ASSERT_TRUE(c.waitFor("chatBackButton"));
    EXPECT_EQ(c.value("prop chatTitle text"), "老王");
    EXPECT_TRUE(test::waitUntil([&] {
        for (int i = 0; i < 10; ++i) {
            if (test::message(c, i, "content") == u"周末一起吃饭吗？") return true;
        }
        return false;
    }));
    ASSERT_EQ(c.ask("click chatBackButton"), "clicked");
    ASSERT_TRUE(c.waitFor("searchBackButton"));
    ASSERT_EQ(c.ask("click searchBackButton"), "clicked");
    ASSERT_TRUE(c.waitFor("detailsClearHistory"));

    // The gallery: the two stored pictures; the viewer's "定位到聊天" opens
    // the chat at the shown one, as the pane's only page.
    ASSERT_EQ(c.ask("click detailsGalleryRow"), "clicked");
    ASSERT_TRUE(c.waitFor("galleryCell1"));
    EXPECT_EQ(c.ask("find galleryCell2"), "missing");
    EXPECT_EQ(c.value("prop mediaGalleryPage title"), "图片与视频");
    const auto pictures = storedRows(homePath,
                                     "SELECT id, seq_id FROM messages WHERE conversation_id = ? AND content_type = 1 "
                                     "ORDER BY seq_id DESC",
                                     {d12});
    ASSERT_EQ(pictures.size(), 2);
    ASSERT_EQ(c.ask("click galleryCell1"), "clicked");
    ASSERT_TRUE(c.waitFor("galleryLocateInChat"));
    ASSERT_EQ(c.ask("click galleryLocateInChat"), "clicked");
    ASSERT_TRUE(test::waitUntil([&] { return c.value("prop chatPage jumpTargetSeqId") == pictures.at(1).value(1); }))
        << c.value("prop chatPage jumpTargetSeqId").toStdString();
    EXPECT_EQ(c.ask("find galleryViewerPage"), "missing");
    EXPECT_EQ(c.value("prop detailPaneStack depth"), "1");
    openDetails(c);

    // Refused with 500: the toast, and nothing local changes.
    const int stored = storedCount("");
    ASSERT_GT(stored, 2);
    server::FaultRule refuse;
    refuse.pathPrefix = QStringLiteral("/appserver/api/conversation/");
    refuse.refuseStatus = 500;
    server.http.control().addFault(refuse);
    confirmClear(c);
    EXPECT_TRUE(test::toastSays(c, "清空失败，请检查网络后重试"));
    EXPECT_EQ(storedCount(""), stored);
    EXPECT_EQ(test::storedValue(homePath, d12, "cleared_before_seq_id"), "0");
    EXPECT_EQ(server.realtime.settingsOf(server.demo1, d12).hiddenBeforeSeq, 0);

    // Done: the server's boundary is the last seq, the local messages are
    // gone and the row's cleared boundary is that seq.
    server.http.control().clearFaults();
    confirmClear(c);
    EXPECT_TRUE(test::toastSays(c, "聊天记录已清空"));
    const qint64 last = server.realtime.storedMessages(d12).last().toMap().value("seqId").toLongLong();
    EXPECT_EQ(server.realtime.settingsOf(server.demo1, d12).hiddenBeforeSeq, last);
    EXPECT_TRUE(test::waitUntil([&] { return storedCount("") == 0; }));
    EXPECT_TRUE(test::waitUntil(
        [&] { return test::storedValue(homePath, d12, "cleared_before_seq_id") == QString::number(last); }));
    EXPECT_EQ(test::storedValue(homePath, d12, "unread_count"), "0");

    // Back in the chat: the list is empty, and after opening the chat
    // again only what comes after the boundary is there.
    ASSERT_EQ(c.ask("click detailsBackButton"), "clicked");
    ASSERT_TRUE(c.waitFor("empty_state"));
    EXPECT_EQ(c.value("prop chatTitle text"), "老王");
    test::openChat(c, d13);
    ASSERT_EQ(c.ask(QStringLiteral("clickrow conversationList %1").arg(test::rowOf(c, d12))), "clicked");
    ASSERT_TRUE(test::waitUntil([&] { return c.value("prop chatPage pageKey") == "chat_" + d12; }));
    ASSERT_TRUE(c.waitFor("empty_state"));
    server.say(d12, server.demo2, QStringLiteral("清空之后"));
    ASSERT_TRUE(test::newestIs(c, QStringLiteral("清空之后"), QStringLiteral("false")));
    EXPECT_EQ(c.value("prop messageList count"), "1");
    EXPECT_TRUE(test::waitUntil([&] { return storedCount("") == 1; })) << storedCount("");
}

}  // namespace
}  // namespace qv
