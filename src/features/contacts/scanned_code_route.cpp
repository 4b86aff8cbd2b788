/*
 * Sorts the text of a scanned code by trying the most specific reading first: user invite, group
 * invite, web address, then plain text. The order matters because an https invite link is also a
 * valid web address. Each test that succeeds returns at once, and text that passes none keeps the
 * default kind.
 */
#include "features/contacts/scanned_code_route.h"

#include <QRegularExpression>
#include <QUrl>

namespace qv {
namespace {

// The code runs up to the first "&", "#" or blank: what follows is the
// link's, not the code's.
QString inviteCode(const QString& text, const QString& word) {
    static const QString codeChars = QStringLiteral("([^&#\\s]*)");
    const QList<QRegularExpression> patterns{
        QRegularExpression(QStringLiteral("(?i:https?)://[^\\s]+/%1\\?=").arg(word) + codeChars),
        QRegularExpression(QStringLiteral("(?i:quorvane)://%1\\?=").arg(word) + codeChars),
    };
    for (const QRegularExpression& pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (match.hasMatch() && !match.captured(1).isEmpty()) {
            return match.captured(1);
        }
    }
    return {};
}

}  // namespace

ScannedCodeRoute ScannedCodeRoute::of(const QString& scanned) {
    ScannedCodeRoute route;
    if (const QString user = inviteCode(scanned, QStringLiteral("invite")); !user.isEmpty()) {
        route.kind = Kind::userInvite;
        route.value = user;
        return route;
    }
    if (const QString group = inviteCode(scanned, QStringLiteral("invitegroup")); !group.isEmpty()) {
        route.kind = Kind::groupInvite;
        route.value = group;
        return route;
    }
    const QUrl url(scanned, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https")) {
        route.kind = Kind::web;
        route.value = scanned;
        route.title = url.host();
        return route;
    }
    route.value = scanned;
    return route;
}

QString ScannedCodeRoute::kindName() const {
    switch (kind) {
        case Kind::userInvite:
            return QStringLiteral("user");
        case Kind::groupInvite:
            return QStringLiteral("group");
        case Kind::web:
            return QStringLiteral("web");
        case Kind::text:
            break;
    }
    return QStringLiteral("text");
}

}  // namespace qv
