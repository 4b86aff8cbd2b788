/*
 * Covers merged chat history from both ends. On the sending side, selected messages are put in
 * order, checked for whether they may be forwarded, and written into one JSON record with a title,
 * a short summary and text entries. On the reading side, that record is parsed back and turned
 * into rows for a viewer, with a separate list of media items. The helpers for times, names and
 * sizes are also tested alone, since both ends depend on their fallbacks.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>

#include "im/content/merged_history.h"
#include "support/qstring_printer.h"

namespace qv::test {
namespace {

// Turns JSON into maps, so comparisons ignore key order and white space. Text that does not parse
// gives an empty map.
QVariantMap parsed(const QString& json) { return QJsonDocument::fromJson(json.toUtf8()).toVariant().toMap(); }

// Five messages of a one-to-one chat, oldest first: the record's title,
// three summary lines (a long text cut at 20 units) and five text entries
// with their times in milliseconds, whatever unit the message had.
TEST(MergedHistory, TheRecordOfFiveMessages) {
    const QVariantMap chat{{"type", 0}, {"peerUserName", "小明"}};
    // 21 characters, one more than the summary keeps, so this text is cut there but stays whole in
    // its entry.
    const QString twentyOne = QStringLiteral("一二三四五六七八九十一二三四五六七八九十多");
    // The entries differ on purpose: the first time is in seconds and the later ones in
    // milliseconds, some messages lack a sender name, and the fourth has neither a sender nor a
    // time.
    const QVariantList messages{
        QVariantMap{{"id", "a"},
                    {"seqId", 1},
                    {"senderId", "7"},
                    {"senderName", "小明"},
                    {"contentType", 0},
                    {"text", twentyOne},
                    {"createdAt", 1700000000}},
        QVariantMap{{"id", "b"},
                    {"seqId", 2},
                    {"senderId", "8"},
                    {"isMe", true},
                    {"contentType", 1},
                    {"content", "{\"url\":\"https://x/y.png\"}"},
                    {"createdAt", 1700000060000LL}},
        QVariantMap{{"id", "c"},
                    {"seqId", 3},
                    {"senderId", "7"},
                    {"contentType", 13},
                    {"content", "{\"name\":\"卡\"}"},
                    {"createdAt", 1700000120000LL}},
        QVariantMap{{"id", "d"}, {"seqId", 4}, {"contentType", 15}, {"content", "{\"title\":\"t\"}"}},
        QVariantMap{{"id", "e"},
                    {"seqId", 5},
                    {"senderId", "8"},
                    {"isMe", true},
                    {"contentType", 8},
                    {"content", "{\"url\":\"https://s/1.gif\"}"},
                    {"createdAt", 1700000240000LL}},
    };
    // A missing sender name is filled with the chat partner's name, or with 我 for the user's own
    // messages. A missing sender id becomes an empty string and a missing time becomes null. Each
    // entry has contentType 0, with a label standing in for pictures and other kinds. For the
    // third message the summary shows the raw content, while its entry shows the unknown-message
    // label.
    const QVariantMap golden = parsed(QStringLiteral(R"({
        "title": "小明的聊天记录",
        "summary": ["小明: 一二三四五六七八九十一二三四五六七八九十...", "我: [图片]", "小明: {\"name\":\"卡\"}"],
        "messages": [
            {"senderId": "7", "senderName": "小明", "contentType": 0, "content": "一二三四五六七八九十一二三四五六七八九十多", "createdAt": 1700000000000},
            {"senderId": "8", "senderName": "我", "contentType": 0, "content": "[图片]", "createdAt": 1700000060000},
            {"senderId": "7", "senderName": "小明", "contentType": 0, "content": "[未知消息]", "createdAt": 1700000120000},
            {"senderId": "", "senderName": "小明", "contentType": 0, "content": "[合并转发]", "createdAt": null},
            {"senderId": "8", "senderName": "我", "contentType": 0, "content": "[表情]", "createdAt": 1700000240000}
        ]
    })"));
    // A typo in the expected JSON would parse to an empty map, which could then equal an equally
    // empty result.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(parsed(buildMergedRecord(messages, chat)), golden);

    // Read back: the bubble's title and lines, the viewer's times.
    const MergedRecord record = readMergedRecord(buildMergedRecord(messages, chat));
    EXPECT_EQ(record.title, QStringLiteral("小明的聊天记录"));
    EXPECT_EQ(record.summary.size(), 3);
    const QVariantList rows = chatRecordRows(record.messages);
    ASSERT_EQ(rows.size(), 5);
    // The expected label is worked out in the machine's own time zone, so the test does not depend
    // on where it runs.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1700000000000LL).toLocalTime();
    EXPECT_EQ(rows[0].toMap().value("time").toString(),
              QStringLiteral("%1/%2 %3").arg(at.date().month()).arg(at.date().day()).arg(at.toString("HH:mm")));
    EXPECT_EQ(rows[1].toMap().value("text").toString(), QStringLiteral("[图片]"));
    // The picture was reduced to a label when the record was built, so it comes back as a text row
    // and not as an image.
    EXPECT_EQ(rows[1].toMap().value("kind").toString(), QStringLiteral("text"));
    // The null time gives an empty label, not a date in 1970.
    EXPECT_EQ(rows[3].toMap().value("time").toString(), QString());
}

TEST(MergedHistory, TimesInEitherUnitReadAsTheSameMoment) {
    EXPECT_EQ(mergedTimeMs(1700000000), 1700000000000LL);
    EXPECT_EQ(mergedTimeMs(1700000000000LL), 1700000000000LL);
    // The limit between the units is 100000000000. One below it still counts as seconds and is
    // multiplied by 1000, while the limit itself is already taken as milliseconds.
    EXPECT_EQ(mergedTimeMs(99999999999LL), 99999999999000LL);
    EXPECT_EQ(mergedTimeMs(100000000000LL), 100000000000LL);
    // A missing or unreadable time gives 0.
    EXPECT_EQ(mergedTimeMs(QVariant()), 0);
    EXPECT_EQ(mergedTimeMs(QStringLiteral("x")), 0);
    EXPECT_EQ(mergedEntryTimeLabel(1700000000), mergedEntryTimeLabel(1700000000000LL));
    const QDateTime march5 = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
    // Month and day carry no leading zero, but hours and minutes do.
    EXPECT_EQ(mergedEntryTimeLabel(march5.toMSecsSinceEpoch()), QStringLiteral("3/5 09:07"));
}

TEST(MergedHistory, SelectionOrderTitlesAndWhatMayBeForwarded) {
    // The list is out of order so that sorting by seqId shows: p comes first here yet has the
    // largest number and must end up last. The selected id "gone" matches no message and is
    // skipped, and x is not selected.
    const QVariantList list{QVariantMap{{"id", "p"}, {"seqId", 9007199254740991LL}},
                            QVariantMap{{"id", "b"}, {"seqId", 5}}, QVariantMap{{"id", "a"}, {"seqId", 2}},
                            QVariantMap{{"id", "x"}, {"seqId", 1}}};
    QStringList order;
    for (const QVariant& v : selectedMessagesInOrder(list, {"p", "a", "b", "gone"}))
        order << v.toMap().value("id").toString();
    EXPECT_EQ(order, (QStringList{"a", "b", "p"}));

    // For type 8 the content decides as well: a dice is refused, while a sticker with a url may
    // go. The other types here are judged with empty content.
    const struct {
        int type;
        const char* content;
        bool forwardable;
    } kinds[] = {{0, "", true},
                 {2, "", false},
                 {5, "", false},
                 {11, "", false},
                 {8, "{\"type\":\"dice\"}", false},
                 {8, "{\"url\":\"u\"}", true},
                 {15, "", true},
                 {4, "", true}};
    for (const auto& k : kinds) {
        EXPECT_EQ(isForwardableMessage({{"contentType", k.type}, {"content", QString::fromUtf8(k.content)}}),
                  k.forwardable)
            << k.type << " " << k.content;
    }
    // A recalled message of any kind stays where it was, however the flag was stored.
    const QVariantMap recalledForms[] = {{{"contentType", 0}, {"isRecalled", true}},
                                         {{"contentType", 1}, {"is_recalled", 1}},
                                         {{"contentType", 0}, {"is_recalled", true}}};
    for (const QVariantMap& m : recalledForms)
        EXPECT_FALSE(isForwardableMessage(m)) << m.keys().join(',').toStdString();
    // The presence of a recall key does not block forwarding, only a value that is true or
    // non-zero.
    EXPECT_TRUE(isForwardableMessage({{"contentType", 0}, {"isRecalled", false}, {"is_recalled", 0}}));
    EXPECT_EQ(mergedRecordTitle({{"type", 1}, {"groupName", "群A"}}), QStringLiteral("群A的聊天记录"));
    EXPECT_EQ(mergedRecordTitle({{"type", 1}}), QStringLiteral("群聊的聊天记录"));
    // The fallback for a missing peer name is itself the word for chat history, and the usual
    // ending is still added, hence the doubled title.
    EXPECT_EQ(mergedRecordTitle({{"type", 0}}), QStringLiteral("聊天记录的聊天记录"));
    EXPECT_EQ(mergedSenderName({}, {}), QStringLiteral("对方"));
    // Exactly 20 units stay whole.
    EXPECT_EQ(mergedSummaryLine({{"senderName", "a"}, {"text", QString(20, u'x')}}, {}), "a: " + QString(20, u'x'));
}

// A record that is not JSON, or whose entries are of other kinds.
TEST(MergedHistory, TheViewerDrawsEachEntryByItsKind) {
    const MergedRecord broken = readMergedRecord(QStringLiteral("not json"));
    // An unreadable record still gets a default title and empty lists, so a bubble has something
    // to show.
    EXPECT_EQ(broken.title, QStringLiteral("聊天记录"));
    EXPECT_TRUE(broken.summary.isEmpty());
    EXPECT_TRUE(broken.messages.isEmpty());
    // The limit of three summary lines also holds on reading, whatever number the record brings.
    EXPECT_EQ(readMergedRecord(R"({"summary":["1","2","3","4","5"]})").summary.size(), 3);

    // The checks below address rows by position in this list, so new entries belong at the end.
    const QVariantList entries{
        QVariantMap{{"contentType", 1}, {"content", R"({"url":"https://p/1.png"})"}},
        QVariantMap{{"contentType", 3}, {"content", R"({"url":"https://v/1.mp4","thumbnail":"https://v/1.jpg"})"}},
        QVariantMap{{"contentType", 1}, {"content", R"({"url":"https://p/1.png"})"}},
        QVariantMap{{"contentType", 4}, {"content", R"({"name":"a.pdf","size":0})"}},
        QVariantMap{{"contentType", 4}, {"content", R"({"name":"b.pdf","size":1536,"url":"https://f/b"})"}},
        QVariantMap{{"contentType", 4}, {"content", R"({})"}},
        QVariantMap{{"contentType", 16}, {"content", R"({"title":"周会","status":"ended"})"}},
        QVariantMap{{"contentType", 10}, {"content", R"({"amount":5,"receiverName":"乙"})"}},
        QVariantMap{{"contentType", 14}, {"content", R"({"name":"群"})"}},
        QVariantMap{{"contentType", 0}, {"content", "[图片]"}},
        QVariantMap{{"contentType", 2}},
        QVariantMap{{"contentType", 1}, {"content", R"({"url":"/home/someone/secret.png"})"}},
        QVariantMap{{"contentType", 4}, {"content", R"({"name":"c.pdf","size":9,"url":"file:///etc/passwd"})"}},
    };
    const QVariantList rows = chatRecordRows(entries);
    // Uses at(), which asserts on a bad index in debug builds.
    const auto r = [&](int i) { return rows.at(i).toMap(); };
    EXPECT_EQ(r(0).value("kind").toString(), QStringLiteral("image"));
    // Entries 0 and 2 share a url, and the index is looked up by url, so both point at item 0. The
    // video between them is item 1.
    EXPECT_EQ(r(2).value("mediaIndex").toInt(), 0) << "the first picture with that url";
    EXPECT_EQ(r(1).value("mediaIndex").toInt(), 1);
    // A size of 0 is treated as unknown and leaves the text empty. Without a url there is nothing
    // to open, so the row cannot be tapped.
    EXPECT_EQ(r(3).value("sizeText").toString(), QString());
    EXPECT_FALSE(r(3).value("tappable").toBool());
    // 1536 divided by 1024 gives 1.5, shown with one decimal.
    EXPECT_EQ(r(4).value("sizeText").toString(), QStringLiteral("1.5 KB"));
    EXPECT_TRUE(r(4).value("tappable").toBool());
    // A file without a name falls back to its label.
    EXPECT_EQ(r(5).value("text").toString(), QStringLiteral("[文件]"));
    EXPECT_EQ(r(6).value("text").toString(), QStringLiteral("[会议已结束] 周会"));
    EXPECT_EQ(r(7).value("text").toString(), QStringLiteral("[转账] 5 积分 → 乙"));
    EXPECT_EQ(r(8).value("text").toString(), QStringLiteral("[群聊名片] 群"));
    // Text that merely looks like a picture label stays a text row, because the kind comes from
    // contentType.
    EXPECT_EQ(r(9).value("kind").toString(), QStringLiteral("text"));
    EXPECT_EQ(r(9).value("text").toString(), QStringLiteral("[图片]"));
    EXPECT_EQ(r(10).value("text").toString(), QStringLiteral("[语音消息]"));
    EXPECT_EQ(r(4).value("size").toLongLong(), 1536);
    // A sender's path of a machine is never shown or opened.
    EXPECT_EQ(r(11).value("text").toString(), QStringLiteral("[图片]"));
    EXPECT_FALSE(r(12).value("tappable").toBool());
    const QVariantList media = chatRecordMediaItems(entries);
    // The repeated picture is kept as an item of its own, and the picture with a local path is
    // left out, which makes three.
    ASSERT_EQ(media.size(), 3);
    // The viewer reads the thumbnail under thumbnailUrl.
    EXPECT_EQ(media.at(1).toMap().value("thumbnailUrl").toString(), QStringLiteral("https://v/1.jpg"));
    EXPECT_EQ(formatBytes(512), QStringLiteral("512 B"));
    EXPECT_EQ(formatBytes(3 * 1048576), QStringLiteral("3.0 MB"));
    // Units step by 1024, so 1288490188 divided by 1073741824 gives 1.2. Plain bytes are shown
    // without a decimal.
    EXPECT_EQ(formatBytes(1288490188LL), QStringLiteral("1.2 GB"));
}

}  // namespace
}  // namespace qv::test
