/*
 * Turns typed text into a debounced, asynchronous search of one conversation and its answer into
 * styled list rows. A change of text goes from onQueryChanged() through the timer to the search()
 * coroutine, which awaits the history and hands its hits to showHits(). generation_ ties these
 * steps together: each search carries the number current when its text arrived and may publish
 * only while that number still stands. Clearing the field takes the same entry but skips the timer
 * and publishes an empty list at once.
 */
#include "ui/details/message_search_state.h"

#include <QDateTime>
#include <QPointer>

#include "core/base/spawn.h"
#include "im/api/message_store.h"
#include "ui/kit/page_services.h"
#include "im/conversations/search_text.h"

namespace qv::ui {

namespace {

// Counts a search for as long as its coroutine frame lives, whichever way it ends. It shares
// ownership of the counter, so the decrement stays valid even when the state is destroyed first.
// Copying is barred because a copy would decrement a second time.
struct SearchTaskMark {
    explicit SearchTaskMark(std::shared_ptr<int> counter) : counter_(std::move(counter)) { ++*counter_; }
    ~SearchTaskMark() { --*counter_; }
    SearchTaskMark(const SearchTaskMark&) = delete;
    SearchTaskMark& operator=(const SearchTaskMark&) = delete;
    std::shared_ptr<int> counter_;
};

QString escapedRun(const QString& text) {
    // Escaping comes first: done after the replacement, it would turn the inserted line break into
    // visible text.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

}  // namespace

QString formatSearchResultTime(qint64 createdAtMs, qint64 nowMs) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(createdAtMs);
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    const QString clock = at.toString(QStringLiteral("HH:mm"));
    const QDate d = at.date();
    // Month and day are not padded, the clock is: 3 March at 09:05 gives "3月3日 09:05", and the
    // last return puts "2024年" before it for an earlier year.
    const QString monthDay =
        QString::number(d.month()) + QStringLiteral("月") + QString::number(d.day()) + QStringLiteral("日 ") + clock;
    if (d == today) return clock;
    if (d.year() == today.year()) return monthDay;
    return QString::number(d.year()) + QStringLiteral("年") + monthDay;
}

QString buildHighlightedText(const QString& content, const QString& keyword) {
    QString out;
    // Matching runs on the raw content and each run is escaped afterwards, so the keyword "amp"
    // cannot match inside the entity that an escaped "&" becomes.
    for (const HighlightRun& run : highlightKeyword(content, keyword.trimmed())) {
        if (run.emphasised) {
            out += QStringLiteral("<font color=\"#1A6DFF\"><b>") + escapedRun(run.text) + QStringLiteral("</b></font>");
        } else {
            out += escapedRun(run.text);
        }
    }
    return out;
}

ConversationMessageSearchState::ConversationMessageSearchState(QObject* parent)
    : ConversationMessageSearchState(std::make_shared<NoMessageStore>(), parent) {}

ConversationMessageSearchState::ConversationMessageSearchState(std::shared_ptr<MessageHistory> history, QObject* parent)
    : QObject(parent), history_(std::move(history)), rows_({"key", "markup", "meta", "corners"}, this) {}

void ConversationMessageSearchState::classBegin() {
    if (auto history = serviceOf(&PageServices::messages, nullptr, this)) history_ = std::move(history);
}

// The timer's callback holds a bare this, so it must not fire once the state is gone.
ConversationMessageSearchState::~ConversationMessageSearchState() { debounceTimer_.cancel(); }

void ConversationMessageSearchState::setConversationId(const QString& id) {
    if (id == conversationId_) return;
    conversationId_ = id;
    Q_EMIT changed();
}

QString ConversationMessageSearchState::view() const {
    // A running search outranks earlier results. During the debounce no flag changes, so the
    // previous view stays up until search() begins.
    if (searching_) return QStringLiteral("searching");
    if (!hasSearched_) return QStringLiteral("hint");
    return hits_.isEmpty() ? QStringLiteral("empty") : QStringLiteral("results");
}

void ConversationMessageSearchState::onQueryChanged(const QString& text) {
    debounceTimer_.cancel();
    // Bumped for cleared text too, which makes an answer still in flight fail the check in
    // search().
    ++generation_;
    query_ = text;
    if (text.trimmed().isEmpty()) {
        // A search still under way answers into nothing.
        searching_ = false;
        hasSearched_ = false;
        showHits({});
        return;
    }
    const int generation = generation_;
    debounceTimer_ = Clock::instance().singleShot(kDebounceMs, [this, text, generation] {
        spawn(search(text, generation), QStringLiteral("conversation search"));
    });
    Q_EMIT changed();
}

void ConversationMessageSearchState::clearQuery() { onQueryChanged(QString()); }

QCoro::Task<void> ConversationMessageSearchState::search(QString keyword, int generation) {
    // The state can be destroyed while the query is awaited; this pointer then reads null, and no
    // member may be touched.
    const QPointer<ConversationMessageSearchState> self(this);
    const SearchTaskMark mark(inFlight_);
    if (conversationId_.isEmpty()) co_return;
    ++searchesStarted_;
    searching_ = true;
    Q_EMIT changed();
    QVariantList rows;
    try {
        auto read = history_->searchMessagesInConversation(conversationId_, keyword, kLimit);
        rows = co_await std::move(read);
    } catch (...) {
        rows.clear();  // a failed query reads as no match
    }
    // self is tested first, since generation_ is itself a member. A stale answer leaves searching_
    // alone: that flag now belongs to the newer change.
    if (!self || generation != generation_) co_return;
    QList<MessageSearchResult> hits;
    for (const QVariant& row : rows) hits.append(MessageSearchResult::fromRow(row.toMap()));
    // Both flags are set before showHits(), whose changed() makes bindings read view() again.
    searching_ = false;
    hasSearched_ = true;
    showHits(std::move(hits));
}

// Builds one row per hit in the same order, so that a row number from the view indexes hits_
// directly in openResult().
void ConversationMessageSearchState::showHits(QList<MessageSearchResult> hits) {
    hits_ = std::move(hits);
    const qint64 now = Clock::instance().nowMs();
    const QString keyword = query_.trimmed();
    QList<QVariantMap> rows;
    for (int i = 0; i < hits_.size(); ++i) {
        const MessageSearchResult& hit = hits_.at(i);
        const QString name = hit.senderName.value_or(QString());
        // The single case is tested first because a lone hit is both first and last. Three hits
        // give "first", "middle", "last".
        const QString corners = hits_.size() == 1       ? QStringLiteral("single")
                                : i == 0                ? QStringLiteral("first")
                                : i == hits_.size() - 1 ? QStringLiteral("last")
                                                        : QStringLiteral("middle");
        rows.append({{"key", QStringLiteral("m:") + hit.id},
                     {"markup", buildHighlightedText(searchPreviewText(hit), keyword)},
                     {"meta", (name.isEmpty() ? QString() : name + QStringLiteral("  ")) +
                                  formatSearchResultTime(hit.createdAt, now)},
                     {"corners", corners}});
    }
    rows_.setRows(rows);
    Q_EMIT changed();
}

void ConversationMessageSearchState::openResult(int row) {
    if (row < 0 || row >= hits_.size()) return;
    const auto seq = hits_.at(row).seqId;
    // A hit without a seq, or with one below 1, names no place to open, so the tap does nothing.
    if (!seq || *seq < 1) return;
    Q_EMIT openChatAtSeqRequested(double(*seq));
}

}  // namespace qv::ui
