/*
 * Turns the server's friend maps into the contact list's data: entries, lettered sections, a flat
 * list, search matches and the index bar's geometry. Friends pass through buildContactEntry() into
 * buildContactSections(); the flat list made from those sections is what the search index is built
 * on. Scroll offsets and bar keys use the same section keys, so the letters and "#" must agree
 * across all of these functions. Apart from the placeholder host, which is one value for the whole
 * process, nothing here keeps state between calls.
 */
#include "features/contacts/contacts_sections.h"

#include <QSet>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "core/sdk/payload_readers.h"
#include "core/sdk/pinyin.h"

namespace qv {
namespace {

// The setter writes through this reference. URLs already stored in entries keep the old host; only
// later calls see a new one.
QString& placeholderHost() {
    static QString host = QStringLiteral("avatars.quorvane.example");
    return host;
}

// Null, missing and empty values all give the fallback. Nothing is trimmed, so a text of blanks
// counts as a value.
QString textOr(const QVariantMap& map, const char* key, const QString& fallback = {}) {
    const QVariant v = map.value(QLatin1String(key));
    const QString t = isNullValue(v) ? QString() : toStringOrEmpty(v);
    return t.isEmpty() ? fallback : t;
}

QString firstText(const QVariantMap& entry, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        QString t = textOr(entry, key);
        if (!t.isEmpty()) {
            return t;
        }
    }
    return {};
}

// In an entry from buildContactEntry() "name" already holds the remark when there is one; the
// other keys serve maps of another shape.
QString nameOf(const QVariantMap& entry) { return firstText(entry, {"name", "nickname", "peer_user_name"}).toLower(); }
QString remarkOf(const QVariantMap& entry) { return firstText(entry, {"peer_remark", "remark"}).toLower(); }

// The section order, and also the full set of keys buildContactSections() puts out.
const QStringList kKeys = [] {
    QStringList keys;
    for (char c = 'A'; c <= 'Z'; ++c) {
        keys.append(QString(QLatin1Char(c)));
    }
    keys.append(QStringLiteral("#"));
    return keys;
}();

}  // namespace

QString placeholderAvatarUrl(const QString& id) {
    // Both values go in with one arg() call, so a percent escape in the id ("a b" becomes "a%20b")
    // is not taken for a place marker.
    return QStringLiteral("https://%1/seed/%2/200")
        .arg(placeholderHost(), QString::fromLatin1(QUrl::toPercentEncoding(id)));
}

void setPlaceholderAvatarHost(const QString& host) { placeholderHost() = host; }

QVariantMap buildContactEntry(const QVariantMap& friendMap, const QString& remark) {
    const QString userId = textOr(friendMap, "userId");
    const QString username = textOr(friendMap, "username");
    const QString displayName =
        textOr(friendMap, "displayName", username.isEmpty() ? QStringLiteral("未知用户") : username);
    QVariantMap entry = friendMap;
    entry.insert(QStringLiteral("id"), userId);
    entry.insert(QStringLiteral("username"), username);
    entry.insert(QStringLiteral("displayName"), displayName);
    entry.insert(QStringLiteral("avatar"), textOr(friendMap, "avatarUrl", placeholderAvatarUrl(userId)));
    // Read from friendMap, not from entry: entry's "id" was overwritten with the user id above,
    // and the friendship's id would be lost.
    entry.insert(QStringLiteral("friendshipId"), friendMap.value(QStringLiteral("id")));
    entry.insert(QStringLiteral("conversationId"), friendMap.value(QStringLiteral("conversationId")));
    // With remark "Bob" and display name "Robert", "name" is "Bob" and "displayName" stays
    // "Robert".
    entry.insert(QStringLiteral("name"), remark.isEmpty() ? displayName : remark);
    entry.insert(QStringLiteral("peer_remark"), remark);
    return entry;
}

bool sectionKeyLess(const QString& a, const QString& b) {
    const bool aHash = a == QLatin1String("#");
    const bool bHash = b == QLatin1String("#");
    // When just one side is "#", it is the greater: ("A", "#") gives true, ("#", "A") false. Two
    // "#" fall through to a < b, which is false, as a strict order for sorting requires.
    if (aHash != bHash) {
        return bHash;
    }
    return a < b;
}

QStringList friendUserIds(const QVariantList& friends) {
    QStringList ids;
    for (const QVariant& item : friends) {
        const QString id = textOr(item.toMap(), "userId");
        if (!id.isEmpty()) {
            ids.append(id);
        }
    }
    return ids;
}

ContactSections buildContactSections(const QVariantList& friends, const QMap<QString, QString>& remarks) {
    QMap<QString, QVariantList> byKey;
    QSet<QString> seen;
    for (const QVariant& item : friends) {
        if (item.typeId() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap f = item.toMap();
        const QString userId = textOr(f, "userId");
        // The first map of a user wins, so a contact can't show up in two sections.
        if (userId.isEmpty() || seen.contains(userId)) {
            continue;
        }
        seen.insert(userId);
        const QVariantMap entry = buildContactEntry(f, remarks.value(userId));
        // The letter comes from "name", so a remark moves a contact: "Robert" with the remark
        // "Bob" is filed under the remark's letter.
        byKey[indexLetterFor(entry.value(QStringLiteral("name")).toString())].append(entry);
    }
    ContactSections out;
    // Walking kKeys gives the order without a sort. A key that is not in kKeys would be left out
    // with its contacts, so a new letter must be added there too.
    for (const QString& key : kKeys) {
        if (!byKey.value(key).isEmpty()) {
            out.append({key, byKey.value(key)});
        }
    }
    return out;
}

QVariantList flattenContactSections(const ContactSections& sections) {
    ContactSections sorted = sections;
    // Plain text order puts "#" (0x23) before "A" (0x41), unlike the sections, where it comes
    // last. Search results follow this flat order.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QVariantList out;
    for (const auto& [key, entries] : sorted) {
        out.append(entries);
    }
    return out;
}

bool contactMatchesQuery(const QVariantMap& entry, const QString& query) {
    const QString q = query.toLower().trimmed();
    if (q.isEmpty()) {
        return true;
    }
    const QString name = nameOf(entry);
    const QString username = textOr(entry, "username").toLower();
    const QString remark = remarkOf(entry);
    if (name.contains(q) || username.contains(q) || remark.contains(q)) {
        return true;
    }
    // Pinyin is tried only after the plain matches fail, as it is the costly part.
    return matchesNameOrPinyin(name, q) || matchesNameOrPinyin(remark, q);
}

QVariantList filterContacts(const QVariantList& contacts, const QString& query) {
    if (query.trimmed().isEmpty()) {
        return contacts;
    }
    QVariantList out;
    for (const QVariant& c : contacts) {
        if (contactMatchesQuery(c.toMap(), query)) {
            out.append(c);
        }
    }
    return out;
}

ContactSearchIndex::ContactSearchIndex(const QVariantList& contacts) {
    rows_.reserve(contacts.size());
    for (const QVariant& c : contacts) {
        const QVariantMap entry = c.toMap();
        Row row;
        row.entry = c;
        row.name = nameOf(entry);
        row.username = textOr(entry, "username").toLower();
        row.remark = remarkOf(entry);
        // Pinyin is made from the trimmed texts, while the substring test runs on the untrimmed
        // ones. All are lower-cased here because filter() lower-cases only the query.
        const QString name = row.name.trimmed();
        const QString remark = row.remark.trimmed();
        row.namePinyin = toPinyin(name).toLower();
        row.nameInitials = pinyinInitials(name).toLower();
        row.remarkPinyin = toPinyin(remark).toLower();
        row.remarkInitials = pinyinInitials(remark).toLower();
        rows_.append(std::move(row));
    }
}

QVariantList ContactSearchIndex::filter(const QString& query) const {
    const QString q = query.toLower().trimmed();
    QVariantList out;
    for (const Row& r : rows_) {
        if (q.isEmpty() || r.name.contains(q) || r.username.contains(q) || r.remark.contains(q) ||
            (!r.name.trimmed().isEmpty() && (r.namePinyin.contains(q) || r.nameInitials.contains(q))) ||
            (!r.remark.trimmed().isEmpty() && (r.remarkPinyin.contains(q) || r.remarkInitials.contains(q)))) {
            out.append(r.entry);
        }
    }
    return out;
}

// With A holding 2 entries and B holding 1 at scale 1, "B" gives 28 + 2 * 57 = 142; a "C" without
// a section gives 142 + 28 + 57 = 227, the end of the list.
double sectionScrollOffset(const ContactSections& sections, const QString& key, double scale) {
    double sum = 0;
    for (const auto& [k, entries] : sections) {
        if (k == key) {
            break;
        }
        sum += 28.0 * scale + 57.0 * scale * static_cast<double>(entries.size());
    }
    return sum;
}

QStringList indexBarLabels() {
    QStringList labels{QStringLiteral("☆")};
    for (char c = 'A'; c <= 'Z'; ++c) {
        labels.append(QString(QLatin1Char(c)));
    }
    return labels;
}

// "☆" is the top label but stands for "#", the last section, so touching the top of the bar jumps
// to the end of the list.
QString sectionKeyOfLabel(const QString& label) { return label == QStringLiteral("☆") ? QStringLiteral("#") : label; }

QString indexKeyAt(double y, double height) {
    if (height <= 0) {
        return {};
    }
    // At height 270 each label takes 10: y = 50 gives 5, which is "E" as "☆" is 0. The clamp keeps
    // a drag beyond the ends on the first or last label. The 27 and 26 must follow the length of
    // indexBarLabels().
    const int i = std::clamp(static_cast<int>(std::floor(y / (height / 27.0))), 0, 26);
    return sectionKeyOfLabel(indexBarLabels().at(i));
}

QString badgeText(int count) {
    if (count <= 0) {
        return {};
    }
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

}  // namespace qv
