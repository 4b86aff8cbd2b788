/*
 * Checks how a flat friend list becomes the contacts tab: grouping under letters, searching, the
 * distance of a letter jump and the rules of the index bar, the badge and the call action. The
 * grouping and search tests send one shared list of 32 maps through buildContactSections() and
 * then flattenContactSections(), so a changed name there moves expectations in several tests. The
 * jump test feeds the same list to a ContactsTabState without any remarks, which gives one section
 * more. Time passes there only through a manual clock.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/base/clock.h"
#include "features/contacts/contacts_sections.h"
#include "features/contacts/contacts_tab_state.h"
#include "support/test_support.h"

namespace qv {
namespace {

// 30 friends as the cache lists them: Latin, Chinese and digit names, one
// without any name, and two maps the tab must leave out.
QVariantList thirtyFriends() {
    // The position decides the ids: the name at index i gets userId i + 1 and id "fr-" plus i + 1.
    // So bob at index 2 is "3", the key used in kRemarks, and the nameless last entry is "30".
    // Inserting a name shifts all ids after it.
    const QStringList names = {"Alice", "adam", "bob",  "Carl", "陈晨",   "david", "Eve",    "高飞",   "郭靖",   "黄蓉",
                               "何平",  "胡一", "李雷", "刘洋", "林黛玉", "罗成",  "马云",   "孙悟空", "王五",   "吴用",
                               "徐风",  "杨过", "张三", "赵四", "周瑜",   "zoe",   "123abc", "7号",    "_under", ""};
    QVariantList list;
    for (int i = 0; i < names.size(); ++i) {
        QVariantMap f{{"userId", QString::number(i + 1)}, {"id", QStringLiteral("fr-%1").arg(i + 1)}};
        if (!names[i].isEmpty()) {
            f.insert("displayName", names[i]);
            f.insert("username", QStringLiteral("user%1").arg(i + 1));
        } else {
            // The key is present but holds an invalid QVariant, and no username is set either, so
            // this friend offers no name to fall back on.
            f.insert("displayName", QVariant());
        }
        if (names[i] == QStringLiteral("杨过")) {
            // Replaces the "user22" set just above, so that a search for "legend" can match this
            // friend by the username and by nothing else.
            f.insert("username", "yg_legend");
        }
        list.append(f);
    }
    list.append(QVariantMap{{"userId", "3"}, {"displayName", "bob again"}});  // a repeat: the first wins
    list.append(QVariantMap{{"displayName", "no id"}});
    return list;
}

const QMap<QString, QString> kRemarks{{"3", "朱老师"}};

// Works only on entries that went through buildContactSections(): the maps of thirtyFriends() have
// no "name" key, so they would give empty strings.
QStringList namesOf(const QVariantList& entries) {
    QStringList out;
    for (const QVariant& e : entries) {
        out.append(e.toMap().value("name").toString());
    }
    return out;
}

TEST(ContactSectionsTest, ThirtyFriendsFallIntoTheirSectionsInListOrder) {
    const ContactSections sections = buildContactSections(thirtyFriends(), kRemarks);
    const QList<QPair<QString, QStringList>> expected = {
        {"A", {"Alice", "adam"}},
        {"C", {"Carl", "陈晨"}},
        {"D", {"david"}},
        {"E", {"Eve"}},
        {"G", {"高飞", "郭靖"}},
        {"H", {"黄蓉", "何平", "胡一"}},
        {"L", {"李雷", "刘洋", "林黛玉", "罗成"}},
        {"M", {"马云"}},
        {"S", {"孙悟空"}},
        {"W", {"王五", "吴用", "未知用户"}},
        {"X", {"徐风"}},
        {"Y", {"杨过"}},
        // bob is filed by his remark but keeps his place in the list.
        {"Z", {"朱老师", "张三", "赵四", "周瑜", "zoe"}},
        {"#", {"123abc", "7号", "_under"}},
    };
    // Must be the fatal form: the loop indexes both lists by the same i, and the checks further
    // down use the fixed positions 12 ("Z") and 9 ("W").
    ASSERT_EQ(sections.size(), expected.size());
    for (int i = 0; i < sections.size(); ++i) {
        EXPECT_EQ(sections[i].first, expected[i].first);
        EXPECT_EQ(namesOf(sections[i].second), expected[i].second) << expected[i].first.toStdString();
    }
    const QVariantList all = flattenContactSections(sections);
    // 32 maps went in; the repeated userId "3" and the map without a userId are dropped, which
    // leaves 30.
    EXPECT_EQ(all.size(), 30);
    EXPECT_EQ(all.first().toMap().value("name").toString(), QStringLiteral("123abc"));  // "#" first here

    // The computed keys win over the friend map's.
    const QVariantMap bob = sections[12].second.first().toMap();
    EXPECT_EQ(bob.value("id").toString(), QStringLiteral("3"));
    EXPECT_EQ(bob.value("friendshipId").toString(), QStringLiteral("fr-3"));
    EXPECT_EQ(bob.value("displayName").toString(), QStringLiteral("bob"));
    EXPECT_EQ(bob.value("peer_remark").toString(), QStringLiteral("朱老师"));
    // The fallback name is filed like any other, by its pinyin: 未 reads "wei", so the entry falls
    // under "W", and as the last friend of the list it is the last row there.
    const QVariantMap unnamed = sections[9].second.last().toMap();
    EXPECT_EQ(unnamed.value("displayName").toString(), QStringLiteral("未知用户"));
    // The 30 in the path is this friend's userId.
    EXPECT_TRUE(unnamed.value("avatar").toString().endsWith("/seed/30/200"));
}

TEST(ContactSectionsTest, SearchMatchesSubstringsPinyinInitialsUsernamesAndRemarks) {
    const QVariantList all = flattenContactSections(buildContactSections(thirtyFriends(), kRemarks));
    const ContactSearchIndex index(all);
    const struct {
        QString query;
        QStringList names;  // empty with all: every contact
        bool all = false;
    } cases[] = {
        {"ALI", {"Alice"}},   {"zhangsan", {"张三"}}, {"zs", {"张三", "赵四"}}, {"huang", {"黄蓉"}},
        {"lao", {"朱老师"}},   // the remark's pinyin
        {"bob", {}},           // a remark replaces the display name in the search too
        {"legend", {"杨过"}},  // the username
        {"123", {"123abc"}},  {"  ", {}, true},       {"", {}, true},           {"nobody", {}},
    };
    // "zs" finds two people because the initials of zhang san and zhao si are the same. "bob"
    // finds nobody although the entry still carries "bob" as its displayName: the name searched is
    // the remark.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const QVariantList plain = filterContacts(all, c.query);
        const QVariantList indexed = index.filter(c.query);
        if (c.all) {
            EXPECT_EQ(plain.size(), all.size());
        } else {
            // Both sides are sorted because the table states which contacts match, not their
            // order.
            QStringList got = namesOf(plain);
            got.sort();
            QStringList want = c.names;
            want.sort();
            EXPECT_EQ(got, want);
        }
        // Not sorted here: the index has to return the same contacts as the plain filter, in the
        // same order.
        EXPECT_EQ(namesOf(indexed), namesOf(plain));
    }
}

TEST(ContactSectionsTest, TheJumpCountsHeadersRowsAndTheBlockAbove) {
    ManualClock clock;
    // Installed before the tab is made, so that the delay of the overlay letter runs on the manual
    // clock.
    ScopedClock scoped(&clock);
    ContactsTabState tab(nullptr, nullptr, false);
    test::runTask(tab.applyFriendList(thirtyFriends()));
    tab.setHeaderBlockHeight(200);
    QSignalSpy scrolls(&tab, &ContactsTabState::scrollRequested);

    // Without the store's remarks bob stays under "B".
    tab.scrollToIndexLetter(QStringLiteral("C"));  // after "A" (2 rows) and "B" (1 row)
    ASSERT_EQ(scrolls.size(), 1);
    // 200 for the block above, two headers of 28 and three rows of 57: 200 + 56 + 171 = 427.
    // takeFirst() also empties the spy, which the isEmpty() check after the next jump relies on.
    EXPECT_DOUBLE_EQ(scrolls.takeFirst().at(0).toDouble(), 200 + 2 * 28 + 3 * 57);
    tab.scrollToIndexLetter(QStringLiteral("C"));  // the bubble shows it already
    EXPECT_TRUE(scrolls.isEmpty());
    tab.scrollToIndexLetter(QStringLiteral("Q"));  // no such section: past all of them
    // 15 sections, the 14 of the first test plus "B", and all 30 rows: 200 + 420 + 1710 = 2330.
    EXPECT_DOUBLE_EQ(scrolls.takeFirst().at(0).toDouble(), 200 + 15 * 28 + 30 * 57);
    EXPECT_EQ(tab.overlayLetter(), QStringLiteral("Q"));
    tab.clearIndexLetterLater();
    // One millisecond short of the delay the letter still stands; the next millisecond clears it.
    clock.advance(ContactsTabState::kClearLetterMs - 1);
    EXPECT_EQ(tab.overlayLetter(), QStringLiteral("Q"));
    clock.advance(1);
    EXPECT_TRUE(tab.overlayLetter().isEmpty());

    tab.setScale(2);
    tab.scrollToIndexLetter(QStringLiteral("C"));
    // The scale applies to headers and rows but not to the measured block above: 200 + 2 * 227 =
    // 654. The jump is not skipped as a repeat because the overlay letter was cleared before.
    EXPECT_DOUBLE_EQ(scrolls.takeFirst().at(0).toDouble(), 200 + 2 * (2 * 28 + 3 * 57));
}

TEST(ContactSectionsTest, IndexBarKeysAndBadges) {
    // 27 labels over a height of 270 give 10 each: 5 falls on the first, 15 on the second.
    // Positions outside the bar are clamped to its ends.
    EXPECT_EQ(indexKeyAt(-5, 270), QStringLiteral("#"));
    EXPECT_EQ(indexKeyAt(5, 270), QStringLiteral("#"));
    EXPECT_EQ(indexKeyAt(15, 270), QStringLiteral("A"));
    EXPECT_EQ(indexKeyAt(9999, 270), QStringLiteral("Z"));
    // A bar without height has no labels to hit, so the key is empty.
    EXPECT_EQ(indexKeyAt(10, 0), QString());
    EXPECT_EQ(indexBarLabels().size(), 27);
    EXPECT_EQ(badgeText(0), QString());
    EXPECT_EQ(badgeText(99), QStringLiteral("99"));
    EXPECT_EQ(badgeText(100), QStringLiteral("99+"));
    // "#" sorts after the letters here, although flattenContactSections() puts its contacts first.
    EXPECT_TRUE(sectionKeyLess("Z", "#"));
    EXPECT_FALSE(sectionKeyLess("#", "A"));
}

// "拨打电话" is offered for a person with an id, never for an official
// account (by its username or its bio).
TEST(ContactSectionsTest, TheCallActionIsForPeopleWithAnIdAndNotForOfficialAccounts) {
    const ContactsTabState tab(nullptr, nullptr, false);
    struct Case {
        QVariantMap entry;
        bool callable;
    };
    // The second case has an id made of a blank, which counts as none. The last two have a usable
    // id and are refused for the username alone and for the bio alone.
    const Case cases[] = {
        {{{"id", "7"}, {"username", "xiaoming"}, {"bio", "喜欢爬山"}}, true},
        {{{"id", " "}, {"username", "xiaoming"}}, false},
        {{{"username", "xiaoming"}}, false},
        {{{"id", "9"}, {"username", "quorvane_official"}}, false},
        {{{"id", "9"}, {"username", "news"}, {"bio", "这是官方公众号"}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tab.canCall(c.entry), c.callable) << c.entry.value("id").toString().toStdString();
    }
}

}  // namespace
}  // namespace qv
