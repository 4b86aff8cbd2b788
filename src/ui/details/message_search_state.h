#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QQmlParserStatus>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "im/api/message_history.h"
#include "im/conversations/local_search_index.h"
#include "ui/details/details_row_model.h"

namespace qv::ui {

// "HH:mm" today, "M月d日 HH:mm" this year, else "YYYY年M月d日 HH:mm"
// (local time).
QString formatSearchResultTime(qint64 createdAtMs, qint64 nowMs);

// The content with every occurrence of the keyword (case folded, left to
// right, not overlapping) in bold #1A6DFF, as styled text: all of
// the content escaped, so nothing a sender wrote is read as markup. An
// empty keyword gives the content plain.
QString buildHighlightedText(const QString& content, const QString& keyword);

// The "搜索聊天记录" page of one conversation: the text messages in the
// local store that hold the typed keyword, searched 400 ms after the last
// change, newest first. Only the answer to the latest search is shown: an
// answer for a search that a newer one or a cleared field has replaced is
// dropped, and clearing the field cancels the search still waiting.
//
// Row roles: key, markup (the highlighted content), meta (the sender's name
// and two spaces when known, then the time), corners ("single", "first",
// "middle" or "last": which corners of the card the row rounds).
class ConversationMessageSearchState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY changed)
    // "searching", "hint", "results" or "empty": what the body shows.
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(qv::ui::DetailsRowModel* results READ results CONSTANT)

public:
    static constexpr qint64 kDebounceMs = 400;
    static constexpr int kLimit = 60;

    // Made in QML: its engine's stored messages (before QML starts to
    // build it, none).
    explicit ConversationMessageSearchState(QObject* parent = nullptr);
    // Searches the history's texts.
    explicit ConversationMessageSearchState(std::shared_ptr<MessageHistory> history, QObject* parent = nullptr);
    ~ConversationMessageSearchState() override;

    const QString& conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    const QString& query() const { return query_; }
    bool searching() const { return searching_; }
    bool hasSearched() const { return hasSearched_; }
    QString view() const;
    DetailsRowModel* results() { return &rows_; }
    const QList<MessageSearchResult>& hits() const { return hits_; }

    // Every change of the field's text.
    Q_INVOKABLE void onQueryChanged(const QString& text);
    // The clear button: the hint again, and no search still to come.
    Q_INVOKABLE void clearQuery();
    // A tap on the hit at that row: openChatAtSeqRequested with its seq.
    Q_INVOKABLE void openResult(int row);

    int searchesStarted() const { return searchesStarted_; }
    int tasksInFlight() const { return *inFlight_; }

    void classBegin() override;
    void componentComplete() override {}

Q_SIGNALS:
    void changed();
    void openChatAtSeqRequested(double seqId);

private:
    QCoro::Task<void> search(QString keyword, int generation);
    void showHits(QList<MessageSearchResult> hits);

    std::shared_ptr<MessageHistory> history_;
    QString conversationId_;
    QString query_;
    bool searching_ = false;
    bool hasSearched_ = false;
    QList<MessageSearchResult> hits_;
    DetailsRowModel rows_;
    Timer debounceTimer_;
    // Bumped by every change and clear; an answer of an older one is stale.
    int generation_ = 0;
    int searchesStarted_ = 0;
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

}  // namespace qv::ui
