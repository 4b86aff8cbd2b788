#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace qv {

// The avatar of a user without one: "https://<host>/seed/<id>/200" on the
// placeholder-picture service (the host is a setting).
QString placeholderAvatarUrl(const QString& id);
void setPlaceholderAvatarHost(const QString& host);

// One contact of the contacts tab (a ContactEntry) built from a friend map
// of the server's list: "id" (the user id), "username", "displayName",
// "avatar", "friendshipId", "conversationId", then every other key of the
// friend map, then "name" (the remark when there is one, else the display
// name) and "peer_remark". The computed keys win over the friend map's.
QVariantMap buildContactEntry(const QVariantMap& friendMap, const QString& remark);

// "A".."Z" in order, "#" after all of them.
bool sectionKeyLess(const QString& a, const QString& b);

// The contacts by section, non-empty sections only, in section order;
// within a section the list's order. Maps without a "userId" (or with an
// empty one) and repeats of an earlier "userId" are left out.
using ContactSections = QList<QPair<QString, QVariantList>>;
ContactSections buildContactSections(const QVariantList& friends, const QMap<QString, QString>& remarks);
// The user ids a list of friend maps names (for the remark lookup).
QStringList friendUserIds(const QVariantList& friends);

// The sections joined in plain text order of their keys ("#" first).
QVariantList flattenContactSections(const ContactSections& sections);

// The search over contacts: the lower-cased, trimmed query as a substring
// of the name, username or remark, else of the full pinyin or pinyin
// initials of the name or the remark (the username has no pinyin match).
bool contactMatchesQuery(const QVariantMap& entry, const QString& query);
// The matching contacts in list order; a blank query answers them all.
QVariantList filterContacts(const QVariantList& contacts, const QString& query);

// The same matching over texts prepared once per friend list, so that a
// keystroke costs no pinyin conversion.
class ContactSearchIndex {
public:
    ContactSearchIndex() = default;
    explicit ContactSearchIndex(const QVariantList& contacts);
    QVariantList filter(const QString& query) const;
    int size() const { return static_cast<int>(rows_.size()); }

private:
    struct Row {
        QVariant entry;
        QString name, username, remark;
        QString namePinyin, nameInitials, remarkPinyin, remarkInitials;
    };
    QList<Row> rows_;
};

// Where the list must scroll for a section: 28 units per header and 57 per
// row of every non-empty section before it (all of them when the key has
// no section), times the scale. The block above the sections (search
// field, entries, label) is added by the caller.
double sectionScrollOffset(const ContactSections& sections, const QString& key, double scale = 1.0);

// The bar's 27 labels ("☆", "A".."Z") and the key each stands for.
QStringList indexBarLabels();
QString sectionKeyOfLabel(const QString& label);
// The key under a drag at y on a column of height h; empty while h is 0.
QString indexKeyAt(double y, double height);

// The badge text of the pending-request count: "" for 0, "99+" from 100.
QString badgeText(int count);

}  // namespace qv
