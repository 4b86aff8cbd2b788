#include <gtest/gtest.h>

#include "chat_record_ids.h"
#include "im/chat/chat_message_list.h"

namespace qv::test {
namespace {

ChatMessage confirmed(const QString& id, qint64 seq, const QString& cid = {}) {
    ChatMessage m;
    m.id = id;
    m.clientMessageId = cid;
    m.seqId = seq;
    return m;
}

ChatMessage pending(const QString& cid) {
    ChatMessage m;
    m.id = cid;
    m.clientMessageId = cid;
    m.seqId = PENDING_SEQ_ID;
    return m;
}

// An unsent message the user took back stays out of the list whatever
// brings it again (the replay's pending copy, the server's copy in an
// acknowledgement or a page), and the server's copy is to be deleted for
// both sides once, not at every arrival.
TEST(ChatMessageListTest, ATakenBackMessageStaysOutAndItsServerCopyIsDeletedOnce) {
    ChatMessageList list({pending("c1"), confirmed("m1", 1)});

    EXPECT_EQ(list.takeBack("c1"), QStringList{"c1"});
    EXPECT_EQ(idsOf(list.entries()), QStringList{"m1"});

    EXPECT_TRUE(list.merge({pending("c1")}, {}).isEmpty());
    EXPECT_EQ(list.merge({confirmed("s9", 2, "c1")}, {}), QStringList{"s9"});
    EXPECT_TRUE(list.merge({confirmed("s9", 2, "c1")}, {}).isEmpty());
    EXPECT_EQ(idsOf(list.entries()), QStringList{"m1"});
    EXPECT_EQ(list.newestSeqId(), 1);

    // Other messages go in as ever.
    EXPECT_TRUE(list.merge({confirmed("m2", 2, "c2")}, {}).isEmpty());
    EXPECT_EQ(idsOf(list.entries()), (QStringList{"m2", "m1"}));
    EXPECT_EQ(list.newestSeqId(), 2);
}

// A pending copy whose confirmed twin is listed is a ghost: it goes, and
// its client message id is answered so that its outbox row can go too. A
// pending message without a confirmed twin stays.
TEST(ChatMessageListTest, GhostsGoAndWaitingMessagesStay) {
    ChatMessageList list({pending("a"), pending("b"), confirmed("m5", 5, "a"), confirmed("m4", 4)});

    EXPECT_EQ(list.removeGhosts(false), QStringList{"a"});
    EXPECT_EQ(idsOf(list.entries()), (QStringList{"b", "m5", "m4"}));
    EXPECT_TRUE(list.removeGhosts(false).isEmpty());
}

}  // namespace
}  // namespace qv::test
