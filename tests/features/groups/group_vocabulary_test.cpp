/*
 * Checks the functions that turn a group's raw mode and role codes, conversation maps and
 * membership facts into labels, settings and permissions. Each test builds its own input and
 * shares nothing with the others. Labels take a bare code, the field readers take a whole map and
 * fill in what is absent, and the computed rights decide who sees the member list and the QR code.
 */
#include <gtest/gtest.h>

#include "features/groups/group_vocabulary.h"

namespace qv {
namespace {

TEST(GroupVocabularyTest, ModeLabelsTakeTheOpenLabelForUnknownOrNonIntegerValues) {
    struct Row {
        QVariant mode;
        const char* join;
        const char* addFriend;
    };
    // 1.7 must land on the row of 1, so a fraction is cut off; rounding would give 2 and the
    // administrator labels.
    const Row rows[] = {
        {0, "不限制", "所有人"},          {1, "成员拉人", "仅群主"},
        {2, "仅管理员", "仅管理员"},      {5, "不限制", "所有人"},
        {-1, "不限制", "所有人"},         {QVariant("x"), "不限制", "所有人"},
        {QVariant(), "不限制", "所有人"}, {QVariant(1.7), "成员拉人", "仅群主"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode.toString().toStdString());
        EXPECT_EQ(joinModeLabel(r.mode), QString::fromUtf8(r.join));
        EXPECT_EQ(addFriendModeLabel(r.mode), QString::fromUtf8(r.addFriend));
    }
    EXPECT_EQ(roleLabel(2), "群主");
    EXPECT_EQ(roleLabel(1), "管理员");
    EXPECT_EQ(roleLabel(0), "");
}

TEST(GroupVocabularyTest, ConversationFieldsReadEveryKeyFormAndTheirDefaults) {
    using namespace group_fields;
    const QVariantMap empty;
    EXPECT_EQ(name(empty), "群聊");
    // An absent add-friend mode reads as 1, while addFriendModeLabel gives an invalid value the
    // label of 0. Resolve the default through the reader before asking for a label.
    EXPECT_EQ(addFriendMode(empty), 1);
    EXPECT_EQ(joinMode(empty), 0);
    EXPECT_TRUE(historyVisible(empty));
    EXPECT_FALSE(muteAll(empty));
    EXPECT_FALSE(savedToContacts(empty));

    // Flags are stored here as 0 or 1. Several values differ from the defaults above, such as
    // history_visible 0 and join_mode 2, so a reader that missed its key would fail.
    const QVariantMap snake{{"group_name", "老群"},
                            {"group_avatar", "a.png"},
                            {"member_count", 7},
                            {"owner_id", "9"},
                            {"mute_all", 1},
                            {"block_links", 0},
                            {"history_visible", 0},
                            {"join_mode", 2},
                            {"add_friend_mode", 0},
                            {"saved_to_contacts", 1},
                            {"muted", 1}};
    EXPECT_EQ(name(snake), "老群");
    EXPECT_EQ(avatar(snake), "a.png");
    EXPECT_EQ(memberCount(snake), 7);
    EXPECT_EQ(ownerId(snake), "9");
    EXPECT_TRUE(muteAll(snake));
    EXPECT_FALSE(blockLinks(snake));
    EXPECT_FALSE(historyVisible(snake));
    EXPECT_EQ(joinMode(snake), 2);
    EXPECT_EQ(addFriendMode(snake), 0);
    EXPECT_TRUE(savedToContacts(snake));
    EXPECT_TRUE(conversationMuted(snake));

    // camelCase wins over the stored spelling.
    QVariantMap both = snake;
    both.insert("groupName", "新群");
    both.insert("muteAll", false);
    both.insert("addFriendMode", 2);
    EXPECT_EQ(name(both), "新群");
    EXPECT_EQ(addFriendMode(both), 2);

    QVariantMap written;
    setFlag(written, "muteAll", "mute_all", true);
    // One call writes both spellings, a bool under the first key and an integer under the second.
    EXPECT_EQ(written.value("muteAll"), QVariant(true));
    EXPECT_EQ(written.value("mute_all"), QVariant(1));
    EXPECT_TRUE(muteAll(written));
}

TEST(GroupVocabularyTest, RightsFollowRoleOwnerAndAdminList) {
    EXPECT_TRUE(groupRightsFor("1", std::nullopt, "1", {}).owner);
    EXPECT_TRUE(groupRightsFor("1", std::nullopt, "2", {"1"}).manager);
    EXPECT_FALSE(groupRightsFor("1", std::nullopt, "2", {"1"}).owner);
    EXPECT_TRUE(groupRightsFor("1", 1, "2", {}).manager);
    EXPECT_TRUE(groupRightsFor("1", 2, "2", {}).owner);  // a member list naming me owner wins
    // An unknown user id is nobody, even when the group has no owner id.
    EXPECT_FALSE(groupRightsFor("", std::nullopt, "", {}).manager);

    const GroupRights member{}, admin{false, true}, owner{true, true};
    EXPECT_TRUE(canSeeMemberList(0, member, true));
    // Mode 1 shuts out even a manager who is not the owner.
    EXPECT_FALSE(canSeeMemberList(1, admin, true));
    EXPECT_TRUE(canSeeMemberList(1, owner, true));
    EXPECT_TRUE(canSeeMemberList(2, admin, true));
    // An unknown mode refuses even the owner when the last argument is true, yet admits a plain
    // member when it is false.
    EXPECT_FALSE(canSeeMemberList(7, owner, true));
    EXPECT_TRUE(canSeeMemberList(7, member, false));
    EXPECT_FALSE(canSeeGroupQr(2, member));
    EXPECT_TRUE(canSeeGroupQr(2, admin));
    // Mode 1 leaves the QR code open to plain members, unlike the member list.
    EXPECT_TRUE(canSeeGroupQr(1, member));
}

TEST(GroupVocabularyTest, MemberNameIsTheNicknameElseTheDisplayName) {
    EXPECT_EQ(memberDisplayName({{"myNickname", "阿三"}, {"displayName", "张三"}}), "阿三");
    // An empty nickname counts as none.
    EXPECT_EQ(memberDisplayName({{"myNickname", ""}, {"displayName", "张三"}}), "张三");
    EXPECT_EQ(memberDisplayName({{"my_nickname", "x"}, {"display_name", "y"}}), "x");
    EXPECT_EQ(memberDisplayName({}), "");
}

}  // namespace
}  // namespace qv
