#include "im/sync/chat_paging.h"

#include <QVariantMap>
#include <algorithm>

#include "im/sync/chat_message_record.h"

namespace qv {

bool ChatPaging::answersOlderPage(const QVariantList& data) const {
    if (!olderRequest) {
        return false;
    }
    // The requests made at open are the first of the page: the connection
    // answers in order.
    if (olderRequest->atOpen || !olderRequest->beforeSeqId) {
        return true;
    }
    // An empty answer names no seq to tell it by: while a gap fill is owed
    // one, it is taken for the fill's.
    if (data.isEmpty() && gapFetchesUnanswered > 0) {
        return false;
    }
    // A gap fill always reaches at least the message above its hole, which
    // is listed; an older page holds only messages below the oldest one.
    const qint64 before = *olderRequest->beforeSeqId;
    return std::all_of(data.cbegin(), data.cend(), [before](const QVariant& v) {
        return parseIntOrZero(v.toMap().value(QStringLiteral("seqId"))) < before;
    });
}

bool ChatPaging::forgetAnswersOfDroppedConnection() {
    gapFetchesUnanswered = 0;
    if (!olderRequest || olderRequest->atOpen) {
        return false;
    }
    olderRequest.reset();
    loadingMore = false;
    return true;
}

}  // namespace qv
