/*
 * Checks how the message tab's page state turns stored rows and incoming socket events into
 * list-model signals and store writes. The fixture builds a controller over a fake store that
 * lists the fixture's rows and logs each update into writes. A test therefore fills rows before it
 * constructs the page, calls rebuildNow for the first load and counts the model's signals with
 * spies. Time is a manual clock, so the delayed rebuild waits for the test to advance it, while
 * the merged write waits for the event loop.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/base/clock.h"
#include "im/conversations/chat_list_controller.h"
#include "support/chat_list_parts.h"
#include "support/fake_chat_list_source.h"
#include "support/fake_conversation_store.h"
#include "support/fake_signed_in_user_id.h"
#include "ui/conversations/chat_list_page_state.h"
#include "support/copied.h"

namespace qv::ui {
namespace {

// The message tab's page over a stand-in store: rows read from a list, row
// writes recorded.
class ChatListPageStateTest : public ::testing::Test {
protected:
    // The store's lambdas hold pointers to the fixture's rows and writes, not copies, so rows a
    // test adds after SetUp are still found when the list is read.
    void SetUp() override {
        services.chatList = std::make_shared<test::FakeChatListSource>([this] {
            test::ChatListParts deps;
            auto store = std::make_shared<test::FakeConversationStore>();
            deps.conversations.store = store;
            auto* rowsRead = &rows;
            store->list = [rowsRead]() -> QCoro::Task<QVariantList> { co_return test::copied(*rowsRead); };
            auto* log = &writes;
            store->update = [log](QString id, QVariantMap values) -> QCoro::Task<void> {
                log->emplace_back(id, values);
                co_return;
            };
            auto me = std::make_shared<test::FakeSignedInUserId>();
            me->id = QStringLiteral("me");
            deps.userId = me;
            return deps.make();
        });
    }

    ui::PageServices services;
    // Declared before scoped, which holds its address: members are destroyed in reverse order, so
    // the scope ends while the clock still exists.
    ManualClock clock;
    ScopedClock scoped{&clock};
    QVariantList rows;
    std::vector<std::pair<QString, QVariantMap>> writes;
};

// A burst of messages for one conversation lower in the list reaches the
// model as one row move and one change; its row gets one write.
TEST_F(ChatListPageStateTest, ABurstForOneConversationIsOneMoveAndOneWrite) {
    // Times fall by one from 10000, so the rows stand as c0 to c5, and c4, at row 4, starts with 2
    // unread messages.
    for (int i = 0; i < 6; ++i) {
        rows << QVariantMap{{"id", QString("c%1").arg(i)},
                            {"last_message_time", 10'000 - i},
                            {"last_message_content", "old"},
                            {"unread_count", i == 4 ? 2 : 0}};
    }
    ChatListPageState page(&services);
    ChatListController* controller = page.controller();
    ASSERT_TRUE(controller && !controller->isLoading());
    page.rebuildNow();
    ConversationListModel* model = page.model();
    ASSERT_EQ(model->count(), 6);
    // The spies are attached after the first load, so its insertion is not counted.
    QSignalSpy moves(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);

    constexpr int kBurst = 40;
    // Each event is newer than the stored rows, so c4 belongs on top. The last one carries time
    // 20039 and the text "burst 39", which the row and the write must both end with.
    for (int i = 0; i < kBurst; ++i) {
        controller->onWsEvent({{"type", "new_message"},
                               {"data", QVariantMap{{"conversationId", "c4"},
                                                    {"senderId", "peer"},
                                                    {"content", QString("burst %1").arg(i)},
                                                    {"createdAt", 20'000 + i},
                                                    {"seqId", i + 1}}}});
    }
    // The manual clock stands still during the loop, so the forty events share one rebuild. It
    // compares the old list with the final one, which makes one move from row 4 to the top and one
    // change, with 2 + 40 = 42 unread.
    clock.advance(ChatListPageState::kRebuildMs);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(inserts.count() + removes.count() + resets.count(), 0);
    const QModelIndex top = model->index(0);
    EXPECT_EQ(model->data(top, ConversationListModel::ConversationIdRole).toString(), "c4");
    EXPECT_EQ(model->data(top, ConversationListModel::UnreadCountRole).toInt(), 2 + kBurst);
    EXPECT_EQ(model->data(top, ConversationListModel::PreviewRole).toString(), "burst 39");
    EXPECT_EQ(model->data(model->index(1), ConversationListModel::ConversationIdRole).toString(), "c0");

    QCoreApplication::processEvents();  // the end of the turn starts the merged write
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, "c4");
    EXPECT_EQ(writes[0].second.value("unread_count").toInt(), 2 + kBurst);
    EXPECT_EQ(writes[0].second.value("last_message_content").toString(), "burst 39");
    EXPECT_EQ(writes[0].second.value("last_message_time").toLongLong(), 20'000 + kBurst - 1);
    EXPECT_EQ(controller->tasksInFlight(), 0);
}

// The first load of a long list is one insertion of every row.
TEST_F(ChatListPageStateTest, TheFirstLoadInsertsEveryRowAtOnce) {
    for (int i = 0; i < 500; ++i) rows << QVariantMap{{"id", QString("c%1").arg(i)}, {"last_message_time", 10'000 - i}};
    ChatListPageState page(&services);
    QSignalSpy inserts(page.model(), &QAbstractItemModel::rowsInserted);
    page.rebuildNow();
    ASSERT_EQ(inserts.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive: 0 and 499
    // for 500 rows.
    EXPECT_EQ(inserts.first().at(1).toInt(), 0);
    EXPECT_EQ(inserts.first().at(2).toInt(), 499);
    EXPECT_EQ(page.model()->data(page.model()->index(499), ConversationListModel::ConversationIdRole).toString(),
              "c499");
}

}  // namespace
}  // namespace qv::ui
