#include <gtest/gtest.h>

#include "core/logging/console_log_buffer.h"

namespace qv {
namespace {

TEST(ConsoleLogBufferTest, KeepsTheLatest5000LinesEmptyOnesIncluded) {
    ConsoleLogBuffer buffer;
    int notified = 0;
    buffer.addListener([&] { ++notified; });
    buffer.add(QString());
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
    buffer.clear();
    buffer.removeListener(idB);
    buffer.add(QStringLiteral(""));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(buffer.entries().size(), 1u);
}

}  // namespace
}  // namespace qv
