/*
 * Hands the conversation list model whole new lists and checks that it turns the difference into
 * exact row signals. The helpers build conversations from stored columns and read the ids back
 * through the model's roles, as a view would. Spies count inserts, moves, removes and changes, and
 * in several tests a fatal model tester stops the run when a signal disagrees with the rows. The
 * last tests cover what a tile shows: unread texts, previews, time labels and the mention mark.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <algorithm>
#include <random>

#include "ui/conversations/conversation_list_model.h"

namespace qv::ui {
namespace {

// A conversation of a stored row's columns.
Conversation row(const QVariantMap& columns) { return readConversationRow(columns, RowDepth::List); }

// Times count down from 1000 by position, so {"a", "b"} gives a 1000 and b 999. The same id at
// another position is therefore a changed record too, not only a moved one.
ConversationList items(const QStringList& ids) {
    ConversationList out;
    qint64 t = 1000;
    for (const QString& id : ids)
        out.append(row({{"id", id}, {"last_message_time", t--}, {"last_message_content", "m " + id}}));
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

    // Each list starts from the one before it: a fill from empty, c moved to the top, a removed, a
    // new row at either end, everything removed, and a fill again.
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
    // Builds the same record the last step left in the model, with time 1000, so the new text is
    // the only difference.
    auto next = items({"x"});
    next[0].lastMessageContent = "new text";
    model.setItems(next);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(model.data(model.index(0), ConversationListModel::PreviewRole).toString(), "new text");
}

// A changed row names the roles whose values changed, so a delegate
// rebinds only those; a change that no role shows is no change of the row.
TEST(ConversationListModel, AChangedRowNamesTheRolesItChanged) {
    using M = ConversationListModel;
    // Each case changes one record in place and lists the roles its signal must name, in that
    // order, because the lists are compared element by element. An empty list means that no signal
    // may come.
    const struct {
        const char* name;
        void (*change)(Conversation&);
        QList<int> roles;
    } cases[] = {
        {"preview", [](Conversation& c) { c.lastMessageContent = "new"; }, {M::PreviewRole}},
        {"time", [](Conversation& c) { c.lastMessageTime = 2000; }, {M::TimeLabelRole}},
        {"unread", [](Conversation& c) { c.unreadCount = 3; }, {M::UnreadCountRole, M::UnreadTextRole}},
        {"muted and pinned", [](Conversation& c) { c.muted = c.pinned = true; }, {M::MutedRole, M::PinnedRole}},
        {"draft", [](Conversation& c) { c.draft = "later"; }, {M::DraftRole}},
        {"peer",
         [](Conversation& c) {
             c.peerUserName = "Pat";
             c.peerUserAvatar = "p.png";
         },
         {M::TitleRole, M::AvatarUrlRole}},
        {"a group's avatar on a one-to-one row", [](Conversation& c) { c.groupAvatar = "g.png"; }, {}},
        {"into a group",
         [](Conversation& c) { c.type = Conversation::kGroup; },
         {M::TitleRole, M::PreviewRole, M::IsGroupRole}},
        {"nothing shown",
         [](Conversation& c) {
             c.serverMaxSeqId = 9;
             c.memberCount = 4;
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationListModel model;
        ConversationList list = items({"a", "b"});
        model.setItems(list);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Only the second of the two rows is changed, so a signal for row 0 or for both rows would
        // be caught below.
        c.change(list[1]);
        // The model shows the record it was given until it is given the list again.
        EXPECT_NE(model.items(), list);
        EXPECT_EQ(changes.count(), 0);
        model.setItems(list);
        if (c.roles.isEmpty()) {
            EXPECT_EQ(changes.count(), 0);
            continue;
        }
        ASSERT_EQ(changes.count(), 1);
        // The arguments of dataChanged are the first index, the last index and the roles, so
        // [0][0] gives the row and [0][2] the roles.
        EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
        EXPECT_EQ(changes[0][2].value<QList<int>>(), c.roles);
        EXPECT_EQ(model.items(), list);
    }
}

TEST(ConversationListModel, NeighbouringRowsThatGoAreOneRemoval) {
    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(items({"a", "b", "c", "d", "e", "f"}));
    QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
    model.setItems(items({"a", "e", "f"}));
    EXPECT_EQ(rowIds(model), (QStringList{"a", "e", "f"}));
    ASSERT_EQ(removes.count(), 1);
    // b, c and d stood at rows 1 to 3, and the signal gives both ends inclusive.
    EXPECT_EQ(removes.first().at(1).toInt(), 1);
    EXPECT_EQ(removes.first().at(2).toInt(), 3);
    model.setItems(items({"e"}));
    EXPECT_EQ(rowIds(model), QStringList{"e"});
    // a and f stand on either side of e and are no neighbours, so they take two removals, which
    // with the earlier one makes three.
    EXPECT_EQ(removes.count(), 3);
}

// Reorders, insertions, removals and repeated ids: the rows end in the new
// order with the new contents, every signal is consistent (the tester), and
// only rows outside the longest run already in order move.
TEST(ConversationListModel, ReordersMoveOnlyTheRowsOutOfOrder) {
    // The expected moves are the rows that stay, less the longest run of them already in order.
    // Reversing six rows leaves a run of one, so 5 move. From a b c d to x d b y a, three rows
    // stay and the longest run is one, so 2 move. Repeated ids are matched by occurrence: "", b
    // and the second "" keep their order among five staying rows, which leaves 2.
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
        ConversationList next = items(c.after);
        // Every row gets new content, so a row that moves must also end up with its new record and
        // not carry the old one along.
        for (qsizetype i = 0; i < next.size(); ++i) next[i].lastMessageContent = "now " + next.at(i).id;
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
    // a and b are in the pool twice, so they are drawn more often and repeat within a list more
    // often.
    const QStringList pool{"a", "b", "c", "d", "e", "f", "g", "h", "", "a", "b"};
    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    for (int round = 0; round < 300; ++round) {
        QStringList ids;
        // Gives 0 to 11 rows, so empty lists occur as well, both as the start and as the end of a
        // step.
        const int n = static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) ids.append(pool[static_cast<qsizetype>(random() % pool.size())]);
        const int before = model.count();
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        model.setItems(items(ids));
        // Stops at the first wrong list, since each round starts from the rows the previous one
        // left.
        ASSERT_EQ(rowIds(model), ids) << round;
        // No more rows can stay than the shorter of the two lists has: going from 8 rows to 5
        // allows at most 5 moves.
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
    // Takes out "2989", the eleventh of the reversed ids, and puts a new id further down, so the
    // walk meets a removal and an insertion among the moves.
    reversed.removeAt(10);
    reversed.insert(20, "new");
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    model.setItems(items(reversed));
    EXPECT_EQ(rowIds(model), reversed);
    // Of the 3000 rows 2999 stay. In reversed order no two of them keep their order, so one row
    // stays put and 2998 move.
    EXPECT_EQ(moves.count(), 2998);
}

TEST(ConversationListModel, TileTexts) {
    // 99 is the last count written as a number.
    EXPECT_EQ(ConversationListModel::unreadText(99), "99");
    EXPECT_EQ(ConversationListModel::unreadText(100), "99+");
}

// The sender's name is trimmed and put before the text in a group only; a one-to-one row leaves it
// out. Missing or empty content gives the placeholder, in a group still behind the sender. Line
// breaks in Markdown become spaces, and the red packet is known by its JSON, as its row has no
// content type.
TEST(ConversationListModel, PreviewsAreTheContentMapperBehindTheGroupSender) {
    // Exactly 50 characters of Markdown are shown whole. With one more, the preview keeps the
    // first 50 and adds three dots.
    const QString md50(50, u'x');
    const struct {
        Conversation item;
        const char* preview;
    } cases[] = {
        {row({{"type", 1}, {"last_message_sender_name", " Ann "}, {"last_message_content", "hi"}}), "Ann: hi"},
        {row({{"type", 0}, {"last_message_sender_name", "Ann"}, {"last_message_content", "hi"}}), "hi"},
        {row({{"last_message_content_type", 1}, {"last_message_content", "{\"url\":1}"}}), "[图片]"},
        {row({{"last_message_content", QVariant()}}), "暂无消息"},
        {row({{"type", 1},
              {"last_message_sender_name", "Ann"},
              {"last_message_content_type", 3},
              {"last_message_content", ""}}),
         "Ann: 暂无消息"},
        {row({{"last_message_content_type", 17}, {"last_message_content", md50}}),
         "[Markdown] xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
        {row({{"last_message_content_type", 17}, {"last_message_content", md50 + "y"}}),
         "[Markdown] xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
        {row({{"last_message_content_type", 17}, {"last_message_content", "# 标题\n- 一"}}), "[Markdown] # 标题 - 一"},
        {row({{"last_message_content_type", 8}, {"last_message_content", "{\"url\":\"https://x/s.gif\"}"}}), "[表情]"},
        {row({{"last_message_content_type", 8}, {"last_message_content", "{\"type\":\"dice\",\"value\":3}"}}),
         "[骰子]"},
        {row({{"last_message_content_type", 5}, {"last_message_content", "{\"callType\":1,\"duration\":5}"}}),
         "[视频通话]"},
        {row({{"last_message_content_type", 13}, {"last_message_content", "{\"name\":\"李四\"}"}}), "[个人名片] 李四"},
        {row({{"last_message_content", "{\"redPacketId\":\"r\",\"greeting\":\"恭喜\"}"}}), "[红包] 恭喜"},
    };
    NoMeetingStates meetings;
    for (const auto& c : cases) {
        EXPECT_EQ(ConversationListModel::previewOf(c.item, meetings), QString::fromUtf8(c.preview)) << c.preview;
    }
}

TEST(ConversationListModel, TimeLabelsGiveTheClockTodayYesterdayAndElseMonthAndDay) {
    // The current time is passed in, so the labels do not depend on the day the test runs.
    const qint64 noon = QDateTime(QDate(2026, 3, 5), QTime(12, 0)).toMSecsSinceEpoch();
    const auto at = [](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min)).toMSecsSinceEpoch();
    };
    // The label goes by calendar day, not by hours passed. Seen from noon on 5 March, 0:00 on 4
    // March is 36 hours back and still yesterday, while 23:59 on 3 March, one minute earlier, is
    // already a date. Zero and negative times give no label.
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
    // The second and third rows each differ from the first in one condition, no unread messages or
    // not a group, so each condition alone must hide the mention.
    model.setItems({row({{"id", "g"}, {"type", 1}, {"unread_count", 2}, {"mentioned_seq_ids", "[4]"}}),
                    row({{"id", "r"}, {"type", 1}, {"unread_count", 0}, {"mentioned_seq_ids", "[4]"}}),
                    row({{"id", "p"}, {"type", 0}, {"unread_count", 2}, {"mentioned_seq_ids", "[4]"}})});
    const auto mention = [&](int row) {
        return model.data(model.index(row), ConversationListModel::MentionRole).toBool();
    };
    EXPECT_TRUE(mention(0));
    EXPECT_FALSE(mention(1));
    EXPECT_FALSE(mention(2));
}

}  // namespace
}  // namespace qv::ui
