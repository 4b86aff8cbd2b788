/*
 * Turns a raw member list into entries that can be sorted and searched without converting each
 * name again. The constructor does the costly work once: it fills the entries in arrival order,
 * then sorts a separate list of positions. The tests by position take an index into the entries,
 * so a caller may walk the sorted positions or count from 0 and pass either on.
 */
#include "features/groups/group_member_index.h"

#include <algorithm>

#include "core/sdk/pinyin.h"
#include "features/groups/group_vocabulary.h"

namespace qv {

GroupMemberIndex::GroupMemberIndex(const QVariantList& members) {
    entries_.reserve(static_cast<size_t>(members.size()));
    for (const QVariant& v : members) {
        Entry e;
        e.record = v.toMap();
        e.userId = memberUserId(e.record);
        e.name = memberDisplayName(e.record);
        e.lowered = e.name.toLower().trimmed();
        e.pinyin = toPinyin(e.lowered).toLower();
        e.initials = pinyinInitials(e.lowered).toLower();
        e.role = memberRole(e.record);
        e.lastActiveAt = memberLastActiveAt(e.record);
        entries_.push_back(std::move(e));
    }
    // The sort key is the pinyin of the name as shown (not trimmed or
    // lower-cased first), as comparePinyin has it.
    std::vector<QString> keys;
    keys.reserve(entries_.size());
    for (const Entry& e : entries_) {
        keys.push_back(toPinyin(e.name).toLower());
    }
    sorted_.resize(entries_.size());
    for (size_t i = 0; i < sorted_.size(); ++i) sorted_[i] = static_cast<int>(i);
    // Only positions move, so a and b index entries_ and keys alike.
    std::stable_sort(sorted_.begin(), sorted_.end(), [&](int a, int b) {
        const Entry& x = entries_[static_cast<size_t>(a)];
        const Entry& y = entries_[static_cast<size_t>(b)];
        if (x.role != y.role) return x.role > y.role;
        return QString::compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)], Qt::CaseSensitive) < 0;
    });
}

bool GroupMemberIndex::matches(int i, const QString& query) const {
    const QString q = query.toLower().trimmed();
    if (q.isEmpty()) return true;
    const Entry& e = at(i);
    // A member without a shown name is found by the empty query alone.
    if (e.lowered.isEmpty()) return false;
    return e.lowered.contains(q) || e.pinyin.contains(q) || e.initials.contains(q);
}

bool GroupMemberIndex::isInactiveCandidate(int i, qint64 cutoffMs) const {
    const Entry& e = at(i);
    return e.role == 0 && e.lastActiveAt < cutoffMs;
}

// Widening months first keeps the product out of int: 3 months are 7,776,000,000 ms, beyond 32
// bits.
qint64 inactiveCutoffMs(qint64 nowMs, int months) { return nowMs - qint64(months) * 30 * 24 * 3600 * 1000; }

}  // namespace qv
