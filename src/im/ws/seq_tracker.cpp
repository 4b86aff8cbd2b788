/*
 * Compares each observed seq with the highest one held for its conversation and reports the
 * numbers skipped between them.
 */
#include "im/ws/seq_tracker.h"

namespace qv {

SeqGap SeqTracker::observe(const QString& conversationId, qint64 seq) {
    const qint64 last = last_.value(conversationId, 0);
    // After 5, an 8 reports 6 to 7 and becomes the new highest.
    if (last > 0 && last + 1 < seq) {
        last_.insert(conversationId, seq);
        return {true, last + 1, seq - 1};
    }
    if (last < seq) {
        last_.insert(conversationId, seq);
    }
    return {};
}

void SeqTracker::seed(const QMap<QString, qint64>& maxima) {
    last_.clear();
    for (auto it = maxima.cbegin(); it != maxima.cend(); ++it) {
        last_.insert(it.key(), it.value());
    }
}

}  // namespace qv
