#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <algorithm>
#include <random>

#include "ui/conversations/conversation_list_model.h"

namespace qv::ui {
namespace {

QList<ConversationItem> items(const QStringList& ids) {
    QList<ConversationItem> out;
    qint64 t = 1000;
    for (const QString& id : ids) out.append({{"id", id}, {"lastMessageTime", t--}, {"lastMessageContent", "m " + id}});
    return out;
}

QStringList rowIds(const ConversationListModel& m) {
    QStringList out;
    for (int i = 0; i < m.rowCount(); ++i)
        out.append(m.data(m.index(i), ConversationListModel::ConversationIdRole).toString());
    return out;
}

TEST(ConversationListModel, NewListsArriveAsInsertsMovesAndRemovesNeverAReset) {
    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    const QList<QStringList> steps{{"a", "b", "c"}, {"c", "a", "b"}, {"c", "b"}, {"d", "c", "b", "e"}, {}, {"x"}};
    for (const QStringList& ids : steps) {
        model.setItems(items(ids));
        EXPECT_EQ(rowIds(model), ids);
    }
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GT(inserts.count(), 0);
    EXPECT_GT(moves.count(), 0);
    EXPECT_GT(removes.count(), 0);

    // A changed preview is a change of that one row.
    changes.clear();
    auto next = items({"x"});
    next[0].insert("lastMessageContent", "new text");
    model.setItems(next);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(model.data(model.index(0), ConversationListModel::PreviewRole).toString(), "new text");
}

TEST(ConversationListModel, NeighbouringRowsThatGoAreOneRemoval) {
    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(items({"a", "b", "c", "d", "e", "f"}));
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    model.setItems(items({"a", "e", "f"}));
    EXPECT_EQ(rowIds(model), (QStringList{"a", "e", "f"}));
    ASSERT_EQ(removes.count(), 1);
    EXPECT_EQ(removes.first().at(1).toInt(), 1);
    EXPECT_EQ(removes.first().at(2).toInt(), 3);
    model.setItems(items({"e"}));
    EXPECT_EQ(rowIds(model), QStringList{"e"});
    EXPECT_EQ(removes.count(), 3);
}

// Reorders, insertions, removals and repeated ids: the rows end in the new
// order with the new contents, every signal is consistent (the tester), and
// only rows outside the longest run already in order move.
TEST(ConversationListModel, ReordersMoveOnlyTheRowsOutOfOrder) {
    struct Case {
        const char* name;
        QStringList before, after;
        int moves;
    };
    const std::vector<Case> cases{
        {"top row to the bottom", {"a", "b", "c", "d", "e"}, {"b", "c", "d", "e", "a"}, 1},
        {"bottom row to the top", {"a", "b", "c", "d", "e"}, {"e", "a", "b", "c", "d"}, 1},
        {"reversed", {"a", "b", "c", "d", "e", "f"}, {"f", "e", "d", "c", "b", "a"}, 5},
        {"two swapped", {"a", "b", "c", "d"}, {"a", "d", "c", "b"}, 2},
        {"moves among inserts and removals", {"a", "b", "c", "d"}, {"x", "d", "b", "y", "a"}, 2},
        {"repeated and empty ids", {"a", "", "a", "b", ""}, {"", "b", "a", "", "a", ""}, 2},
        {"same order", {"a", "b"}, {"a", "b"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setItems(items(c.before));
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QList<ConversationItem> next = items(c.after);
        for (ConversationItem& item : next) item.insert("lastMessageContent", "now " + item.value("id").toString());
        model.setItems(next);
        EXPECT_EQ(rowIds(model), c.after);
        EXPECT_EQ(moves.count(), c.moves);
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(model.items(), next);
    }
}

// Lists drawn at random (fixed seed) from a small pool of ids, repeats and
// the empty id included: each new list is reached with consistent signals,
// never a reset, and no more moves than rows that stay.
TEST(ConversationListModel, RandomListsAreReachedStepByStep) {
    std::mt19937 random(20261216);
    const QStringList pool{"a", "b", "c", "d", "e", "f", "g", "h", "", "a", "b"};
    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (int round = 0; round < 300; ++round) {
        QStringList ids;
        const int n = static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) ids.append(pool[static_cast<qsizetype>(random() % pool.size())]);
        const int before = model.count();
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        model.setItems(items(ids));
        ASSERT_EQ(rowIds(model), ids) << round;
        EXPECT_LE(moves.count(), std::min(before, static_cast<int>(ids.size()))) << round;
    }
    EXPECT_EQ(resets.count(), 0);
}

// A full reorder of a long list ends in the new order (the walk keeps each
// row's index in a count tree instead of searching the list).
TEST(ConversationListModel, ALongListReversed) {
    QStringList ids;
    for (int i = 0; i < 3000; ++i) ids.append(QString::number(i));
    ConversationListModel model;
    model.setItems(items(ids));
    QStringList reversed(ids.crbegin(), ids.crend());
    reversed.removeAt(10);
    reversed.insert(20, "new");
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    model.setItems(items(reversed));
    EXPECT_EQ(rowIds(model), reversed);
    EXPECT_EQ(moves.count(), 2998);
}

TEST(ConversationListModel, TileTexts) {
    EXPECT_EQ(ConversationListModel::unreadText(99), "99");
    EXPECT_EQ(ConversationListModel::unreadText(100), "99+");
}

TEST(ConversationListModel, PreviewsAreTheContentMapperBehindTheGroupSender) {
    const QString md50(50, u'x');
    const struct {
        ConversationItem item;
        const char* preview;
    } cases[] = {
        {{{"type", 1}, {"lastMessageSenderName", " Ann "}, {"lastMessageContent", "hi"}}, "Ann: hi"},
        {{{"type", 0}, {"lastMessageSenderName", "Ann"}, {"lastMessageContent", "hi"}}, "hi"},
        {{{"lastMessageContentType", 1}, {"lastMessageContent", "{\"url\":1}"}}, "[图片]"},
        {{{"lastMessageContent", QVariant()}}, "暂无消息"},
        {{{"type", 1}, {"lastMessageSenderName", "Ann"}, {"lastMessageContentType", 3}, {"lastMessageContent", ""}},
         "Ann: 暂无消息"},
        {{{"lastMessageContentType", 17}, {"lastMessageContent", md50}},
         "[Markdown] xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {{{"lastMessageContentType", 17}, {"lastMessageContent", md50 + "y"}},
         "[Markdown] xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
        {{{"lastMessageContentType", 17}, {"lastMessageContent", "# 标题\n- 一"}}, "[Markdown] # 标题 - 一"},
        {{{"lastMessageContentType", 8}, {"lastMessageContent", "{\"url\":\"https://x/s.gif\"}"}}, "[表情]"},
        {{{"lastMessageContentType", 8}, {"lastMessageContent", "{\"type\":\"dice\",\"value\":3}"}}, "[骰子]"},
        {{{"lastMessageContentType", 5}, {"lastMessageContent", "{\"callType\":1,\"duration\":5}"}}, "[视频通话]"},
        {{{"lastMessageContentType", 13}, {"lastMessageContent", "{\"name\":\"李四\"}"}}, "[个人名片] 李四"},
        {{{"lastMessageContent", "{\"redPacketId\":\"r\",\"greeting\":\"恭喜\"}"}}, "[红包] 恭喜"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConversationListModel::previewOf(c.item), QString::fromUtf8(c.preview)) << c.preview;
    }
}

TEST(ConversationListModel, TimeLabelsGiveTheClockTodayYesterdayAndElseMonthAndDay) {
    const qint64 noon = QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch();
    const auto at = [](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch();
    };
    const struct {
        qint64 time;
        const char* label;
    } cases[] = {
        {at(2026, 3, 5, 9, 5), "09:05"},
        {at(2026, 3, 5, 9, 5) / 1000, "09:05"},  // the same instant in seconds
        {at(2026, 3, 4, 23, 59), "昨天"},
        {at(2026, 3, 4, 0, 0), "昨天"},
        {at(2026, 3, 3, 23, 59), "3/3"},
        {at(2026, 2, 28, 8, 0), "2/28"},
        {at(2025, 12, 7, 8, 0), "12/7"},  // no year, whatever the year
        {at(2026, 3, 7, 8, 0), "3/7"},    // a clock ahead of ours
        {0, ""},
        {-5, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConversationListModel::timeLabelOf(c.time, noon), QString::fromUtf8(c.label)) << c.time;
    }
}

TEST(ConversationListModel, AMentionShowsOnlyInAGroupWithUnreadMessages) {
    ConversationListModel model;
    model.setItems({{{"id", "g"}, {"type", 1}, {"unreadCount", 2}, {"mentionedSeqIds", "[4]"}},
                    {{"id", "r"}, {"type", 1}, {"unreadCount", 0}, {"mentionedSeqIds", "[4]"}},
                    {{"id", "p"}, {"type", 0}, {"unreadCount", 2}, {"mentionedSeqIds", "[4]"}}});
    const auto mention = [&](int row) {
        return model.data(model.index(row), ConversationListModel::MentionRole).toBool();
    };
    EXPECT_TRUE(mention(0));
    EXPECT_FALSE(mention(1));
    EXPECT_FALSE(mention(2));
}

}  // namespace
}  // namespace qv::ui
