#pragma once

#include <QString>
#include <QVariantList>
#include <optional>

namespace qv {

// Where an open chat stands in paging through its history: whether older
// messages exist, the older page asked for and not answered yet, the
// history answers owed to this page and the gap fills sent to the server.
// One per page, held by its sync side; the chat's event handlers read and
// settle it as the answers come in.
struct ChatPaging {
    // An answer that decides whether older history exists: the request
    // for the newest page, the page around a jump target, or an older page.
    struct OlderPageRequest {
        std::optional<qint64> beforeSeqId;  // none: the newest page
        int asked = 0;
        bool atOpen = false;
        qint64 sentAtMs = 0;
    };

    bool hasMoreBefore = true;
    bool loadingMore = false;
    std::optional<qint64> lastLoadMoreAt;
    std::optional<OlderPageRequest> olderRequest;
    // The conversation whose history answer this page waits for; an
    // answer that names no conversation is taken for it.
    std::optional<QString> pendingHistoryConversationId;
    // Gap fills of this conversation sent to the server whose answers have
    // not come in: while one is owed, an empty answer may be its, and says
    // nothing about older history.
    int gapFetchesUnanswered = 0;
    // The opening strategy asked the server for everything after the shown
    // list (a sync strategy).
    bool catchUpAtOpen = false;
    // The pages of a catch-up asked for one after another; none between
    // catch-ups.
    std::optional<int> syncHops;

    // Whether a history answer (its message payloads) is the one to the
    // older page asked for, rather than a gap fill's.
    bool answersOlderPage(const QVariantList& data) const;
    // A dropped connection took the answers owed with it: a gap fill's and
    // an older page's asked after the opening. True when the older page
    // was given up (loading stopped).
    bool forgetAnswersOfDroppedConnection();
};

}  // namespace qv
