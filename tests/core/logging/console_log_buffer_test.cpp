/*
 * Exercises an in-memory log buffer that keeps a bounded number of lines, notifies listeners and
 * masks secrets before a line can be read back. Each test works on a buffer of its own, and the
 * last one also goes through consoleLog to show that it ends in the process-wide instance with the
 * same masking. That instance outlives the test, so it is emptied at the end.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "core/logging/console_log_buffer.h"

namespace qv {
namespace {

TEST(ConsoleLogBufferTest, KeepsTheLatest5000LinesEmptyOnesIncluded) {
    ConsoleLogBuffer buffer;
    int notified = 0;
    buffer.addListener([&] { ++notified; });
    buffer.add(QString());
    // With the empty line this makes 5001 adds against a limit of 5000. The empty line is the
    // oldest and drops out, which leaves "[T] 1" at the front.
    for (int i = 1; i <= 5000; ++i) {
        buffer.add(QStringLiteral("[T] %1").arg(i));
    }
    EXPECT_EQ(buffer.entries().size(), 5000u);
    EXPECT_EQ(buffer.entries().front().text, QStringLiteral("[T] 1"));
    EXPECT_EQ(buffer.entries().back().text, QStringLiteral("[T] 5000"));
    EXPECT_EQ(notified, 5001);
}

TEST(ConsoleLogBufferTest, ClearNotifiesEvenWhenEmptyAndRemovedListenersAreNotCalled) {
    ConsoleLogBuffer buffer;
    int a = 0;
    int b = 0;
    buffer.addListener([&] { ++a; });
    const int idB = buffer.addListener([&] { ++b; });
    // Clearing an empty buffer still counts as a change, so both counters reach 1 here. The add
    // after the removal then raises only a, to 2.
    buffer.clear();
    buffer.removeListener(idB);
    buffer.add(QStringLiteral(""));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(buffer.entries().size(), 1u);
}

// The run log shows and copies these lines: what the log files mask must not
// be readable here either, while the rest of a line stays as written.
TEST(ConsoleLogBufferTest, LinesAreKeptWithTheirSecretsAndMessageTextsMasked) {
    const QString hello = QStringLiteral("hello \\\"there\\\"");
    // The hash covers the text as it stands in the line, backslashes included. The length does
    // too: hello.size() is 15, not the 13 characters of the unescaped text.
    const QString helloHash =
        QString::fromLatin1(QCryptographicHash::hash(hello.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    struct Case {
        QString line;
        QString kept;
    };
    const Case cases[] = {
        // A logged frame: the token, a room credential and the message text.
        {QStringLiteral("[WS 发送] JSON | 80B\n{\n  \"content\": \"") + hello +
             QStringLiteral("\",\n  \"token\": \"eyJhbGciOiJIUzI1NiJ9x\",\n  \"userSig\": \"q0Vh1V0Zt4mQ\"\n}"),
         QStringLiteral("[WS 发送] JSON | 80B\n{\n  \"content\": \"len=") + QString::number(hello.size()) +
             QStringLiteral(" hash=") + helloHash +
             QStringLiteral("\",\n  \"token\": \"eyJh****iJ9x\",\n  \"userSig\": \"****\"\n}")},
        {QStringLiteral("[Api] GET /ws?token=abcdefghijkl&platform=windows"),
         QStringLiteral("[Api] GET /ws?token=abcd****ijkl&platform=windows")},
        {QStringLiteral("[Pay] payPassword=\"123456\" | password=hunter22 newPassword=x"),
         QStringLiteral("[Pay] payPassword=\"****\" | password=**** newPassword=****")},
        {QStringLiteral("[Api] Authorization: Bearer abcdefghijklmnop"),
         QStringLiteral("[Api] Authorization: Bearer abcd****mnop")},
        {QStringLiteral("[Login] user 13800138000 mail bob@example.com"),
         QStringLiteral("[Login] user 138****8000 mail b***@e***.com")},
        // Lengths and flags that only name a secret, and unknown keys, stay.
        {QStringLiteral("[Login] attempting login | passwordLen=8 | hasToken=true | id=\"u1\""),
         QStringLiteral("[Login] attempting login | passwordLen=8 | hasToken=true | id=\"u1\"")},
        {QStringLiteral("[WS] {\"type\": \"ping\", \"seq\": 12}"),
         QStringLiteral("[WS] {\"type\": \"ping\", \"seq\": 12}")},
    };
    ConsoleLogBuffer buffer;
    for (const Case& c : cases) {
        buffer.add(c.line);
        EXPECT_EQ(buffer.entries().back().text, c.kept) << c.line.toStdString();
    }
    consoleLog(QStringLiteral("[T] token=abcdefghijkl"));
    EXPECT_EQ(ConsoleLogBuffer::instance().entries().back().text, QStringLiteral("[T] token=abcd****ijkl"));
    ConsoleLogBuffer::instance().clear();
}

}  // namespace
}  // namespace qv
