#pragma once

#include <QString>

namespace qv {

// Where the text of a recognised QR code leads: a user invite (value = the
// user id), a group invite (value = the invite code), another web address
// (value = the whole text, title = its host), or plain text shown as it is.
// Invite links are matched anywhere in the text, their scheme in any case;
// the code ends at the first "&", "#" or blank, and an invite link without
// a code is no invite.
struct ScannedCodeRoute {
    enum class Kind { userInvite, groupInvite, web, text };
    Kind kind = Kind::text;
    QString value;
    QString title;

    static ScannedCodeRoute of(const QString& scanned);
    // "user", "group", "web" or "text", for the views.
    QString kindName() const;
};

}  // namespace qv
