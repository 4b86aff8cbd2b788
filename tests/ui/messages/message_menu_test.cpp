/*
 * Checks which entries a message's context menu offers, in what order, and where its panel opens.
 * The first test feeds messages and contexts to messageMenuEntries and compares the keys that
 * keysOf extracts; who builds the contexts. The second gives pointer positions to placeMessageMenu
 * and compares the side, top, height, left and width it returns. Both are table-driven, with a few
 * single checks after the table.
 */
#include <gtest/gtest.h>

#include "support/qstring_printer.h"
#include "ui/messages/message_context_menu_state.h"

namespace qv::test {
namespace {

using ui::MessageMenuContext;

// Reduces the entries to their keys in menu order, so a missing, extra or swapped entry fails the
// comparison. The default id is the one the pinned check below puts in its list.
QStringList keysOf(const QVariantMap& message, const MessageMenuContext& context, const QString& id = "m1") {
    QStringList keys;
    for (const QVariant& v : ui::messageMenuEntries(message, id, context)) keys << v.toMap().value("key").toString();
    return keys;
}

// Sets only the role flags; transcript state and pinned ids keep their defaults until a test
// changes them. Pinning is allowed by default, so a case without "pin" for lack of rights must
// pass false.
MessageMenuContext who(bool isMe, bool op = false, bool owner = false, bool canPin = true) {
    MessageMenuContext c;
    c.isMe = isMe;
    c.isOperator = op;
    c.isGroupOwner = owner;
    c.canPin = canPin;
    return c;
}

// Content type x recalled x own x role x operator.
TEST(MessageMenu, EntriesByContentSenderRecallRoleAndOperator) {
    const QVariantMap text{{"contentType", 0}, {"content", "hi"}};
    const QVariantMap recalled{{"contentType", 0}, {"isRecalled", true}};
    // Differs from plain text by its quoted message, which takes away "forward" and leaves the
    // rest.
    const QVariantMap reply{{"contentType", 0}, {"replyTo", QVariantMap{{"messageId", "x"}}}};
    // Shares content type 8 with the sticker row; only the JSON differs, and the dice must not
    // offer "favoriteSticker".
    const QVariantMap dice{{"contentType", 8}, {"content", "{\"type\":\"dice\"}"}};
    MessageMenuContext cached = who(false);
    cached.hasTranscript = true;
    MessageMenuContext transcribing = who(false);
    transcribing.transcribing = true;
    // Recall is expected for the sender, the group owner and an operator, but an operator still
    // gets none on types 5 and 11. Type 5 also loses "pin", which type 11 keeps. A recalled
    // message keeps only multiselect and delete, plus report when it is someone else's.
    const struct Case {
        const char* name;
        QVariantMap message;
        MessageMenuContext context;
        QStringList keys;
    } cases[] = {
        {"others' text, one-to-one",
         text,
         who(false),
         {"copy", "reply", "forward", "multiselect", "pin", "report", "delete"}},
        {"own picture",
         {{"contentType", 1}},
         who(true),
         {"recall", "copyImage", "favoriteSticker", "reply", "forward", "multiselect", "pin", "delete"}},
        {"no content type counts as text",
         {{"content", "hi"}},
         who(true),
         {"recall", "copy", "reply", "forward", "multiselect", "pin", "delete"}},
        {"recalled, others'", recalled, who(false), {"multiselect", "report", "delete"}},
        {"recalled, own", recalled, who(true), {"multiselect", "delete"}},
        {"a reply is never forwarded", reply, who(false), {"copy", "reply", "multiselect", "pin", "report", "delete"}},
        {"voice without transcript",
         {{"contentType", 2}},
         who(false),
         {"transcribe", "reply", "multiselect", "pin", "report", "delete"}},
        {"voice with transcript", {{"contentType", 2}}, cached, {"reply", "multiselect", "pin", "report", "delete"}},
        {"sticker",
         {{"contentType", 8}, {"content", "{\"url\":\"https://a/b.png\"}"}},
         who(false),
         {"favoriteSticker", "reply", "multiselect", "pin", "report", "delete"}},
        {"dice", dice, who(false), {"reply", "multiselect", "pin", "report", "delete"}},
        {"file", {{"contentType", 4}}, who(false), {"reply", "multiselect", "pin", "report", "delete"}},
        {"merged history", {{"contentType", 15}}, who(false), {"reply", "multiselect", "pin", "report", "delete"}},
        {"meeting", {{"contentType", 16}}, who(false), {"reply", "forward", "multiselect", "pin", "report", "delete"}},
        {"group owner on others' text",
         text,
         who(false, false, true),
         {"recall", "copy", "reply", "forward", "multiselect", "pin", "report", "delete"}},
        {"admin (may pin, not recall)",
         text,
         who(false, false, false, true),
         {"copy", "reply", "forward", "multiselect", "pin", "report", "delete"}},
        {"plain member",
         text,
         who(false, false, false, false),
         {"copy", "reply", "forward", "multiselect", "report", "delete"}},
        {"operator on others' text",
         text,
         who(false, true),
         {"recall", "copy", "reply", "forward", "multiselect", "pin", "report", "delete"}},
        {"operator on a call record",
         {{"contentType", 5}},
         who(false, true),
         {"reply", "multiselect", "report", "delete"}},
        {"operator on a red packet",
         {{"contentType", 11}},
         who(false, true),
         {"reply", "multiselect", "pin", "report", "delete"}},
        {"system notice", {{"contentType", 6}}, who(false), {"reply", "multiselect", "report", "delete"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysOf(c.message, c.context), c.keys) << c.name;
    }
    // A pinned message offers unpinning; "识别中..." is offered disabled.
    MessageMenuContext pinned = who(false);
    pinned.pinnedMessageIds = {"m1"};
    EXPECT_TRUE(keysOf(text, pinned).contains("unpin"));
    // An empty id matches nothing in the pinned list, so the same context offers no unpinning
    // here.
    EXPECT_FALSE(keysOf(text, pinned, "").contains("unpin"));
    // In others' voice messages the transcription entry comes first, so first() picks it; while
    // transcribing it stays in the menu instead of disappearing.
    const QVariantMap busy = ui::messageMenuEntries({{"contentType", 2}}, "m1", transcribing).first().toMap();
    EXPECT_EQ(busy.value("label").toString(), QStringLiteral("识别中..."));
    EXPECT_FALSE(busy.value("enabled").toBool());
    const QVariantList colours = ui::messageMenuEntries(text, "m1", who(false));
    // On others' text the menu ends with report and delete, so these two positions hold their
    // colours.
    EXPECT_EQ(colours.at(colours.size() - 2).toMap().value("colour").toString(), QStringLiteral("#FF9800"));
    EXPECT_EQ(colours.last().toMap().value("colour").toString(), QStringLiteral("#F44336"));
}

// With no insets and factor 1, the panel opens 4 beyond the pointer and is at most 400 high. At y
// = 396 the room below is 600 - 396 - 4 = 200, still enough to open downwards. At y = 450 only 146
// remain, so it opens above with its top at 450 - 400 - 4 = 46.
TEST(MessageMenu, PlacementByRoomAroundThePointer) {
    const QSizeF window(800, 600);
    const struct Case {
        const char* name;
        QPointF pointer;
        bool above;
        double top;
        double maxHeight;
        double left;
    } cases[] = {
        {"plenty below", {100, 100}, false, 104, 400, 100},
        {"exactly 200 below opens below", {100, 396}, false, 400, 200, 100},
        {"150 above the bottom, more room above", {100, 450}, true, 450 - 400 - 4, 400, 100},
        {"near the top", {100, 120}, false, 124, 400, 100},
        {"above, height limited by the room", {100, 560}, true, 560 - 400 - 4, 400, 100},
        {"right edge", {790, 100}, false, 104, 400, 592},
        {"left edge", {0, 100}, false, 104, 400, 16},
    };
    for (const Case& c : cases) {
        const ui::MessageMenuPlacement p = ui::placeMessageMenu(window, 0, 0, c.pointer, 1.0);
        EXPECT_EQ(p.above, c.above) << c.name;
        EXPECT_DOUBLE_EQ(p.maxHeight, c.maxHeight) << c.name;
        EXPECT_DOUBLE_EQ(p.top, std::max(8.0, c.top)) << c.name;
        EXPECT_DOUBLE_EQ(p.left, c.left) << c.name;
        EXPECT_DOUBLE_EQ(p.width, 200) << c.name;
    }
    // A short window: the room above clamps to 100 at least, and the top
    // never goes above the inset plus 8.
    const ui::MessageMenuPlacement small = ui::placeMessageMenu({400, 150}, 20, 0, {50, 100}, 1.0);
    // Below the pointer there are only 150 - 100 - 4 = 46, so the panel goes above. A height of
    // 100 would put its top at 100 - 100 - 4 = -4, which is raised to 20 + 8 = 28.
    EXPECT_TRUE(small.above);
    EXPECT_DOUBLE_EQ(small.maxHeight, 100);
    EXPECT_DOUBLE_EQ(small.top, 28);
    // Scaled: the panel's width and the side margin follow the factor.
    const ui::MessageMenuPlacement scaled = ui::placeMessageMenu(window, 0, 0, {795, 100}, 1.5);
    EXPECT_DOUBLE_EQ(scaled.width, 300);
    EXPECT_DOUBLE_EQ(scaled.left, 500);
}

}  // namespace
}  // namespace qv::test
