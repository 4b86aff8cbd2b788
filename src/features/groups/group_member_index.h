#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

namespace qv {

// The members of one group with what sorting and searching need computed
// once per list (shown name, its lower-cased full pinyin and initials), so
// that a keystroke in a group of thousands does not convert every name
// again. Built whenever a new member list arrives.
class GroupMemberIndex {
public:
    struct Entry {
        QVariantMap record;
        QString userId;
        QString name;      // memberDisplayName
        QString lowered;   // name lower-cased and trimmed
        QString pinyin;    // lower-cased full pinyin of lowered
        QString initials;  // lower-cased pinyin initials of lowered
        int role = 0;
        qint64 lastActiveAt = 0;
    };

    GroupMemberIndex() = default;
    explicit GroupMemberIndex(const QVariantList& members);

    int size() const { return static_cast<int>(entries_.size()); }
    const Entry& at(int i) const { return entries_[static_cast<size_t>(i)]; }

    // Positions in display order: role descending, then pinyin of the
    // shown name ascending (stable for equal keys).
    const std::vector<int>& sortedOrder() const { return sorted_; }
    // The same test as matchesNameOrPinyin, on the precomputed forms.
    bool matches(int i, const QString& query) const;
    // Role 0 and last active before the cut-off (absent counts as 0).
    bool isInactiveCandidate(int i, qint64 cutoffMs) const;

private:
    std::vector<Entry> entries_;
    std::vector<int> sorted_;
};

// The inactivity cut-off: months of 30 days before now.
qint64 inactiveCutoffMs(qint64 nowMs, int months);

}  // namespace qv
