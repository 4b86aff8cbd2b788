/*
 * Drives the mention picker's model through its setters and reads the rows back as user ids. One
 * member list is loaded once, then a table of cases changes only the query and the right to
 * mention everybody, so the rows must follow those setters without the members being set again.
 * The last part reads single roles, then swaps the list for a map and for an invalid value.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/composer/mention_picker_model.h"

namespace qv::ui {
namespace {

QStringList pickerIds(const MentionPickerModel& model) {
    QStringList ids;
    for (int i = 0; i < model.rowCount(); ++i) ids << model.rowAt(i).value("userId").toString();
    return ids;
}

TEST(MentionPickerTest, RowsFollowTheQueryTheRoleAndTheMembersOrder) {
    // The entries mix two spellings of the id key, and the last one has no id, so no case expects
    // a row for it.
    const QVariantList members{
        QVariantMap{{"userId", "me"}, {"displayName", "Me Myself"}},
        QVariantMap{{"userId", "u3"}, {"displayName", "Anna"}},
        QVariantMap{{"user_id", "u1"}, {"myNickname", "Bob"}, {"avatar_url", "https://a/b.png"}},
        QVariantMap{{"userId", "u2"}},  // no name at all
        QVariantMap{{"userId", "u4"}, {"myNickname", ""}, {"displayName", "所长"}},
        QVariantMap{{"displayName", "nobody's id"}},
    };
    struct Case {
        const char* note;
        QString query;
        bool canMentionAll;
        QStringList ids;
    } cases[] = {
        {"everybody in order, never the user", "", false, {"u3", "u1", "u2", "u4"}},
        {"all first for an owner", "", true, {"all", "u3", "u1", "u2", "u4"}},
        {"a member's query without the right", QStringLiteral("所有"), false, {}},
        {"the first character of 所有人", QStringLiteral("所"), true, {"all", "u4"}},
        {"a Latin letter does not offer all", "a", true, {"u3"}},
        {"the lower-cased name contains the query", "nna", false, {"u3"}},
        {"an empty nickname falls back to the name", QStringLiteral("长"), false, {"u4"}},
        {"the user's own name", "me", false, {}},
    };
    MentionPickerModel model;
    model.setMyUserId("me");
    model.setMembers(members);
    for (const Case& c : cases) {
        model.setQuery(c.query);
        model.setCanMentionAll(c.canMentionAll);
        EXPECT_EQ(pickerIds(model), c.ids) << c.note;
        EXPECT_EQ(model.isEmpty(), c.ids.isEmpty()) << c.note;
    }
    // Back to five rows: all, u3, u1, u2, u4. Index 2 is therefore u1, whose avatar came under the
    // snake-case key, and index 3 is u2, whose missing name reads as an empty one.
    model.setQuery("");
    model.setCanMentionAll(true);
    EXPECT_EQ(model.rowAt(0), (QVariantMap{{"userId", "all"}, {"name", QStringLiteral("所有人")}}));
    EXPECT_EQ(model.data(model.index(2), MentionPickerModel::AvatarUrlRole), "https://a/b.png");
    EXPECT_EQ(model.data(model.index(3), MentionPickerModel::NameRole), "");

    // A map of members is walked in key order.
    QSignalSpy rows(&model, &MentionPickerModel::rowsChanged);
    model.setCanMentionAll(false);
    model.setMembers(QVariantMap{{"z", QVariantMap{{"userId", "z"}, {"displayName", "Zed"}}},
                                 {"a", QVariantMap{{"userId", "a"}, {"displayName", "Al"}}}});
    EXPECT_EQ(pickerIds(model), (QStringList{"a", "z"}));
    EXPECT_EQ(rows.count(), 2);
    // The right to mention all is off by now; with it on, the all row would keep the model from
    // being empty.
    model.setMembers(QVariant());
    EXPECT_TRUE(model.isEmpty());
}

}  // namespace
}  // namespace qv::ui
