#include <gtest/gtest.h>

#include "features/contacts/scanned_code_route.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

TEST(ScannedCodeRouteTest, TextLeadsToItsPlace) {
    const struct {
        QString scanned;
        QString kind;
        QString value;
    } cases[] = {
        {"https://web.quorvane.example/invite?=u1", "user", "u1"},
        {"https://web.quorvane.example/invitegroup?=g1", "group", "g1"},
        {"quorvane://invite?=u2", "user", "u2"},
        {"quorvane://invitegroup?=g2", "group", "g2"},
        // Schemes in capitals are the same schemes.
        {"HTTPS://web.quorvane.example/invite?=u3", "user", "u3"},
        {"QUORVANE://invitegroup?=g3", "group", "g3"},
        {"HTTPS://Example.com/page", "web", "HTTPS://Example.com/page"},
        // Words around the link do not matter; the code ends at "&", "#" or
        // a blank.
        {"加我 https://h/invite?=u4 谢谢", "user", "u4"},
        {"https://h/invite?=u5&from=qr", "user", "u5"},
        {"https://h/invitegroup?=k/+9=#top", "group", "k/+9="},
        // An invite link without a code is a plain web address.
        {"https://h/invite?=", "web", "https://h/invite?="},
        {"https://h/invite?=&x=1", "web", "https://h/invite?=&x=1"},
        // Anything else is shown as it is.
        {"quorvane://other?=1", "text", "quorvane://other?=1"},
        {"example.com", "text", "example.com"},
        {"ftp://h/file", "text", "ftp://h/file"},
        {"", "text", ""},
        {"  hello  ", "text", "  hello  "},
    };
    for (const auto& c : cases) {
        const ScannedCodeRoute route = ScannedCodeRoute::of(c.scanned);
        EXPECT_EQ(route.kindName(), c.kind) << c.scanned.toStdString();
        EXPECT_EQ(route.value, c.value) << c.scanned.toStdString();
    }
    EXPECT_EQ(ScannedCodeRoute::of("https://Example.com/page").title, QStringLiteral("example.com"));
}

}  // namespace
}  // namespace qv
