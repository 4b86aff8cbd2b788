#pragma once

#include <QHash>
#include <QMap>
#include <QString>

namespace qv {

// The first and last missing seq of a hole; {false, 0, 0} when there is none.
struct SeqGap {
    bool hasGap = false;
    qint64 fromSeq = 0;
    qint64 toSeq = 0;
    bool operator==(const SeqGap&) const = default;
};

// The highest seq seen per conversation, to notice pushed messages that skip
// numbers. A conversation seen for the first time only records its seq: the
// tracker cannot know what came before it.
class SeqTracker {
public:
    SeqGap observe(const QString& conversationId, qint64 seq);
    void clear() { last_.clear(); }
    void seed(const QMap<QString, qint64>& maxima);
    qint64 lastSeq(const QString& conversationId) const { return last_.value(conversationId, 0); }
    int size() const { return static_cast<int>(last_.size()); }

private:
    QHash<QString, qint64> last_;
};

}  // namespace qv
