// End texts, record outcomes, the duration format and the record row.

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "features/calls/call_records.h"

namespace {

using qv::calls::CallEndReason;
using qv::calls::CallRecordOutcome;

// Minutes run on past 59, as 3725 s is 62 minutes and 5 seconds and gives 62:05. A negative
// duration is shown as 00:00.
TEST(CallRecordsTest, DurationIsMinutesAndSecondsWithoutHours) {
    const QList<QPair<qint64, QString>> cases{{0, "00:00"},   {5, "00:05"},    {65, "01:05"},
                                              {600, "10:00"}, {3725, "62:05"}, {-3, "00:00"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(qv::calls::formatCallDuration(seconds), text) << seconds;
    }
}

TEST(CallRecordsTest, EachReasonHasItsEndTextAndOutcome) {
    // Expected results for one reason at one duration. The duration is part of the case because it
    // decides what a hangup means: at 0 s it is a cancelled call, at 65 s a completed one with the
    // time in its text.
    struct Case {
        CallEndReason reason;
        int duration;
        // Without a value there is no text to show, as after the user's own cancel or reject. That
        // differs from an empty text.
        std::optional<QString> text;
        // Without a value there is no outcome to record; of the reasons here this holds for None
        // alone, even with a duration of 9 s.
        std::optional<CallRecordOutcome> outcome;
    };
    const QList<Case> cases{
        {CallEndReason::None, 9, std::nullopt, std::nullopt},
        {CallEndReason::RemoteTimeout, 0, QStringLiteral("对方超时未接听"), CallRecordOutcome::Timeout},
        {CallEndReason::RemoteRejected, 0, QStringLiteral("对方已拒绝"), CallRecordOutcome::Rejected},
        {CallEndReason::RemoteCancelled, 0, QStringLiteral("对方已取消"), CallRecordOutcome::Cancelled},
        {CallEndReason::RemoteHangup, 0, QStringLiteral("对方已挂断"), CallRecordOutcome::Cancelled},
        {CallEndReason::RemoteHangup, 65, QStringLiteral("通话结束 01:05"), CallRecordOutcome::Completed},
        {CallEndReason::RemoteBusy, 0, QStringLiteral("对方忙线中"), CallRecordOutcome::Busy},
        {CallEndReason::TargetOffline, 0, QStringLiteral("对方不在线"), CallRecordOutcome::Timeout},
        {CallEndReason::LocalCancel, 0, std::nullopt, CallRecordOutcome::Cancelled},
        {CallEndReason::LocalReject, 0, std::nullopt, CallRecordOutcome::Rejected},
        {CallEndReason::LocalHangup, 0, std::nullopt, CallRecordOutcome::Cancelled},
        {CallEndReason::LocalHangup, 65, QStringLiteral("通话结束 01:05"), CallRecordOutcome::Completed},
        {CallEndReason::AcceptRejected, 0, QStringLiteral("已在其他设备接听"), CallRecordOutcome::Rejected},
    };
    for (const Case& c : cases) {
        // Names the reason and the duration, since the two hangup reasons appear twice in the list
        // and the reason alone would not tell which case failed.
        const QString name = qv::calls::callEndReasonName(c.reason) + QStringLiteral(" after %1 s").arg(c.duration);
        EXPECT_EQ(qv::calls::callEndText(c.reason, c.duration), c.text) << name.toStdString();
        EXPECT_EQ(qv::calls::callRecordOutcome(c.reason, c.duration), c.outcome) << name.toStdString();
    }
}

TEST(CallRecordsTest, RecordRowIsAConversationItemOfContentTypeFive) {
    // The ids, the name and the avatar come with blanks around them and must be stored trimmed.
    // The call type 7 is an unknown one on purpose.
    const auto record = qv::calls::buildCallRecord(7, "  p_1_2 ", 65, CallRecordOutcome::Completed, " http://a ", " 2 ",
                                                   " Demo Two ", 1'700'000'000'123);
    // Stops the test here if there is no record, as the lines below dereference it.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->value("id"), "p_1_2");
    EXPECT_EQ(record->value("type"), 0);
    EXPECT_EQ(record->value("peerUserId"), "2");
    EXPECT_EQ(record->value("peerUserName"), "Demo Two");
    EXPECT_EQ(record->value("peerUserAvatar"), "http://a");
    EXPECT_EQ(record->value("lastMessageTime").toLongLong(), 1'700'000'000'123);
    EXPECT_EQ(record->value("lastMessageContentType"), 5);
    // The peer's unread count is the stored row's, not the record's.
    EXPECT_FALSE(record->contains("unreadCount"));
    // Any call type but 1 is recorded as voice; the keys keep their order.
    EXPECT_EQ(record->value("lastMessageContent").toString(),
              QStringLiteral(R"({"callType":0,"duration":65,"reason":"completed"})"));

    // A negative duration is stored as 0, and call type 1 is the one that is kept as it is. An
    // empty avatar and name do not prevent the record.
    const auto video = qv::calls::buildCallRecord(1, "p", -4, CallRecordOutcome::Busy, {}, "2", {}, 0);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->value("lastMessageContent").toString(),
              QStringLiteral(R"({"callType":1,"duration":0,"reason":"busy"})"));

    // An id of blanks is empty after trimming. Without a conversation id, or without a peer id in
    // the line after, no record is built, because the row would belong to no one.
    EXPECT_FALSE(qv::calls::buildCallRecord(0, "  ", 1, CallRecordOutcome::Completed, {}, "2", {}, 0));
    EXPECT_FALSE(qv::calls::buildCallRecord(0, "p", 1, CallRecordOutcome::Completed, {}, " ", {}, 0));
}

}  // namespace
