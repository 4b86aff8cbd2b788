#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "im/ws/chat_message_frame.h"

namespace qv {
namespace {

QVariantMap parsed(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap(); }

// The outbox replays a message from its stored text, parsed back into a
// map: that map must give the very text of the first send, or a resend
// would differ from what the server saw the first time.
TEST(ChatMessageFrameTest, AReplayedCommandHasTheTextOfTheFirstSend) {
    struct Case {
        const char* name;
        QStringList mentions;
        std::optional<QString> replyTo;
        const char* expected;
    };
    const Case cases[] = {
        {"plain",
         {},
         std::nullopt,
         R"({"type":"chat_message","clientMessageId":"cm-1","conversationId":"c1","content":"你好 \"quoted\"","contentType":0})"},
        {"mentions and a quote",
         {"7", "9"},
         QStringLiteral("m-3"),
         R"({"type":"chat_message","clientMessageId":"cm-1","conversationId":"c1","content":"你好 \"quoted\"","contentType":0,)"
         R"("mentions":["7","9"],"replyToMessageId":"m-3"})"},
    };
    for (const Case& c : cases) {
        ChatMessageArgs args;
        args.conversationId = QStringLiteral("c1");
        args.content = QStringLiteral("你好 \"quoted\"");
        args.mentions = c.mentions;
        args.replyToMessageId = c.replyTo;
        // Kept in the outbox row, never on the wire.
        args.senderId = QStringLiteral("me");
        args.replyToJson = QStringLiteral("{}");
        const QString first = chatMessageFrameText(chatMessageFrame(QStringLiteral("cm-1"), args));
        EXPECT_EQ(first, QString::fromUtf8(c.expected)) << c.name;
        EXPECT_EQ(chatMessageFrameText(parsed(first)), first) << c.name;
    }
}

TEST(ChatMessageFrameTest, AKeyThisBuildDoesNotWriteGoesAlongAfterTheKnownOnes) {
    const QVariantMap stored{{"type", "chat_message"},
                             {"clientMessageId", "cm-2"},
                             {"zExtra", QVariantList{1, "x"}},
                             {"aExtra", true},
                             {"contentType", 1}};
    const QString text = chatMessageFrameText(stored);
    EXPECT_TRUE(text.startsWith(R"({"type":"chat_message","clientMessageId":"cm-2","contentType":1,)"))
        << text.toStdString();
    EXPECT_EQ(parsed(text), stored);
    EXPECT_EQ(chatMessageFrameText({{"only", "unknown"}}), R"({"only":"unknown"})");
}

}  // namespace
}  // namespace qv
