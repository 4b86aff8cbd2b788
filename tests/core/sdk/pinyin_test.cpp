/*
 * Checks the conversion of Chinese names to pinyin and what is built on it: initials, index
 * letters, name search and sort order. The tables mix Chinese, Latin, digits and emoji, because
 * characters without a reading must pass through whole.
 */
#include <gtest/gtest.h>

#include "core/sdk/pinyin.h"

namespace qv {
namespace {

TEST(Pinyin, FullFormAndInitials) {
    struct Case {
        const char* text;
        const char* full;
        const char* withComma;
        const char* initials;
    };
    // The separator goes between readings and runs of other text, not between all characters:
    // "Tom" stays one piece in "li,si,Tom", and "abc 123" gets no comma.
    const Case cases[] = {
        {"张三", "zhangsan", "zhang,san", "zs"},
        {"李四Tom", "lisiTom", "li,si,Tom", "lsTom"},
        {"绿", "lv", "lv", "l"},                  // ü is written v, tone marks go
        {"張三", "zhangsan", "zhang,san", "zs"},  // traditional read as simplified
        {"abc 123", "abc 123", "abc 123", "abc 123"},
        {"", "", "", ""},
        {"王😀五", "wang😀wu", "wang,😀,wu", "w😀w"},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(toPinyin(text), QString::fromUtf8(c.full)) << c.text;
        EXPECT_EQ(toPinyin(text, QStringLiteral(",")), QString::fromUtf8(c.withComma)) << c.text;
        EXPECT_EQ(pinyinInitials(text), QString::fromUtf8(c.initials)) << c.text;
    }
}

TEST(Pinyin, IndexLetter) {
    // Leading blanks are skipped, and anything that doesn't lead to a plain letter A to Z goes
    // under "#", the accented "É" included.
    const std::pair<const char*, const char*> cases[] = {
        {"张三", "Z"}, {"  阿明", "A"}, {"bob", "B"}, {"Émile", "#"}, {"9lives", "#"},
        {"", "#"},     {"   ", "#"},    {"😀", "#"},   {"_x", "#"},
    };
    for (const auto& [name, letter] : cases) {
        EXPECT_EQ(indexLetterFor(QString::fromUtf8(name)), QString::fromUtf8(letter)) << name;
    }
}

TEST(Pinyin, NameSearch) {
    // The query is trimmed and its case ignored. An empty query matches, and "%" is an ordinary
    // character, not a wildcard.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"张三", "zs", true}, {"张三", "zhangsan", true}, {"张三", "ZHANG", true}, {"张三", " san ", true},
        {"张三", "三", true}, {"张三", "zx", false},      {"张三", "", true},      {"", "a", false},
        {"   ", "a", false},  {"Alice", "LIC", true},     {"Alice", "bob", false}, {"100%", "%", true},
    };
    for (const auto& [text, query, expected] : cases) {
        EXPECT_EQ(matchesNameOrPinyin(QString::fromUtf8(text), QString::fromUtf8(query)), expected)
            << text << " / " << query;
    }
}

TEST(Pinyin, OrderByFullPinyin) {
    EXPECT_LT(comparePinyin(QStringLiteral("阿明"), QStringLiteral("张三")), 0);
    EXPECT_GT(comparePinyin(QStringLiteral("张三"), QStringLiteral("bob")), 0);
    // Zero means the same reading, not the same text, so it can't serve as a test for equal names.
    EXPECT_EQ(comparePinyin(QStringLiteral("张三"), QStringLiteral("張三")), 0);
}

}  // namespace
}  // namespace qv
