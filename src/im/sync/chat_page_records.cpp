/*
 * Keeps the messages of a chat page together with the highest confirmed seqId and the set of known
 * ids. merge and updateEntries change entries and then call resort, which restores the order,
 * highest seqId first, and recomputes newestSeqId_. Code that changes a seqId in entries_ has to
 * end in resort too, or both go stale.
 */
#include "im/sync/chat_page_records.h"

#include <algorithm>

namespace qv {

namespace {

qint64 highestConfirmedSeq(const ChatMessages& list) {
    qint64 highest = 0;
    for (const ChatMessage& m : list) {
        // A pending entry's seqId is a marker and not a number from the server, so it must not
        // count. A list without confirmed entries gives 0.
        if (m.seqId > 0 && !m.isPending()) {
            highest = std::max(highest, m.seqId);
        }
    }
    return highest;
}

}  // namespace

// Takes the entries in the order given, without sorting them or recording their ids. entries_ has
// to be declared before newestSeqId_, which is computed from it after the move.
ChatPageRecords::ChatPageRecords(ChatMessages entries)
    : entries_(std::move(entries)), newestSeqId_(highestConfirmedSeq(entries_)) {}

int ChatPageRecords::indexOfClientMessageId(const QString& clientMessageId) const {
    // Without this check an empty id would match the first entry that has no client id.
    if (clientMessageId.isEmpty()) {
        return -1;
    }
    for (qsizetype i = 0; i < entries_.size(); ++i) {
        if (entries_.at(i).clientMessageId == clientMessageId) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void ChatPageRecords::merge(const ChatMessages& incoming) {
    for (const ChatMessage& m : incoming) {
        const QString& id = m.id;
        const QString& cid = m.clientMessageId;
        qsizetype found = -1;
        for (qsizetype i = 0; i < entries_.size() && found < 0; ++i) {
            const QString& sid = entries_.at(i).id;
            const QString& scid = entries_.at(i).clientMessageId;
            // Compares ids crosswise, so an entry known so far only by its client id is still
            // found when a copy arrives with a server id. Empty ids never match.
            if ((!id.isEmpty() && (sid == id || scid == id)) || (!cid.isEmpty() && (sid == cid || scid == cid))) {
                found = i;
            }
        }
        if (found >= 0) {
            // The replacement may carry another id than the entry it replaces, so the old one is
            // forgotten first. The entry is replaced whole; no field of the old one is kept.
            knownIds_.remove(entries_.at(found).id);
            entries_[found] = m;
        } else {
            // Later messages of the same batch are compared with this entry too, so a duplicate
            // within the batch replaces it and the last copy stays.
            entries_.append(m);
        }
        if (!id.isEmpty()) {
            knownIds_.insert(id);
        }
    }
    ChatPageRecords::resort();
}

void ChatPageRecords::resort() {
    // Stable, so entries with equal seqIds, such as several pending ones, keep their relative
    // order.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const ChatMessage& a, const ChatMessage& b) { return a.seqId > b.seqId; });
    newestSeqId_ = highestConfirmedSeq(entries_);
}

bool ChatPageRecords::updateEntries(const QStringList& clientMessageIds,
                                    const std::function<bool(ChatMessage&)>& change) {
    bool changed = false;
    for (const QString& id : clientMessageIds) {
        const int at = indexOfClientMessageId(id);
        // The callback has to return true when it altered the entry, since only then is the list
        // sorted again. Ids not found are skipped.
        if (at >= 0 && change(entries_[at])) {
            changed = true;
        }
    }
    if (changed) {
        resort();
    }
    return changed;
}

void ChatPageRecords::rememberShown() {
    for (const ChatMessage& m : entries_) {
        knownIds_.insert(m.id);
    }
}

void ChatPageRecords::keepUnsentOnly() {
    entries_.removeIf([](const ChatMessage& m) { return !m.isPending(); });
    knownIds_.clear();
    rememberShown();
    // Only pending entries are left, and those never count as confirmed, so 0 is what
    // highestConfirmedSeq would give.
    newestSeqId_ = 0;
}

void ChatPageRecords::clear() {
    entries_.clear();
    knownIds_.clear();
    newestSeqId_ = 0;
}

}  // namespace qv
