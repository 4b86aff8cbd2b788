#pragma once

#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/clock.h"
#include "im/api/conversation_store.h"
#include "im/conversations/search_hit_list_model.h"
#include "im/conversations/search_service.h"

namespace qv {

// The state of the message tab's full-page search: the typed keyword,
// searched 350 ms after the last change; the hits in the sections
// "联系人", "群聊" and "消息"; and the opening of a hit's conversation,
// which the view carries out on openChatRequested.
//
// The contacts section holds the one-to-one conversations among the hits
// (so that a friend who has one is shown through it) and then the friends
// without one. An answer for a keyword that is no longer the current one
// is dropped.
class GlobalSearchPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY changed)
    Q_PROPERTY(int indexedCount READ indexedCount NOTIFY changed)
    Q_PROPERTY(QString idleLine READ idleLine NOTIFY changed)
    // "idle", "searching", "results" or "empty": what the body shows.
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(qv::SearchHitListModel* results READ results CONSTANT)
public:
    static constexpr qint64 kDebounceMs = 350;

    // A page made by its view: it searches with what localSearch() answers.
    explicit GlobalSearchPageState(QObject* parent = nullptr);
    // The conversations a hit opens (a peer's one-to-one row, a message's
    // row) are read from conversations; none: the no-op table.
    GlobalSearchPageState(std::shared_ptr<LocalSearch> search, std::shared_ptr<ConversationStore> conversations,
                          QObject* parent = nullptr);
    ~GlobalSearchPageState() override;

    const QString& query() const { return query_; }
    bool isSearching() const { return isSearching_; }
    int indexedCount() const { return static_cast<int>(indexedCount_); }
    QString idleLine() const;
    QString view() const;
    SearchHitListModel* results() { return &results_; }

    // The first frame is shown: reads the size of the index once.
    Q_INVOKABLE void start();
    // Every change of the search field.
    Q_INVOKABLE void onQueryChanged(const QString& text);
    // A tap on the result row at that index (headers do nothing).
    Q_INVOKABLE void activate(int row);

    // The contents of the sections (tests and views).
    const QVariantList& contactHits() const { return contactHits_; }
    const QVariantList& groupHits() const { return groupHits_; }
    const QList<MessageSearchResult>& messageHits() const { return messageHits_; }
    int searchesFinished() const { return searchesFinished_; }

    // Tasks of the page still running (their ends are checked against the
    // page's life).
    int tasksInFlight() const { return *inFlight_; }

Q_SIGNALS:
    void changed();
    // Open the conversation; jumpTargetSeqId is null or the seq id of the
    // message to show.
    void openChatRequested(const QVariantMap& conversation, const QVariant& jumpTargetSeqId);

protected:
    // The search the page runs: the one it was handed, else none. The view's
    // element answers its engine's.
    virtual std::shared_ptr<LocalSearch> localSearch() const;
    // The table the rows of results and a peer's one-to-one row are read
    // from: the one handed over, else the no-op one until the page's QML
    // element takes its engine's when QML starts to build it.
    std::shared_ptr<ConversationStore> conversations_ = std::make_shared<NoConversationStore>();

private:
    QCoro::Task<void> refreshIndexedCount();
    QCoro::Task<void> runSearch(QString keyword);
    QCoro::Task<void> openContactResult(QVariantMap contact);
    void openGroupResult(const QVariantMap& group);
    QCoro::Task<void> openMessageResult(MessageSearchResult hit);
    void applyResults(const SearchResultMaps& r);
    void rebuildRows();

    std::shared_ptr<LocalSearch> search_;
    SearchHitListModel results_;
    QString query_;
    bool isSearching_ = false;
    qint64 indexedCount_ = 0;
    QVariantList contactHits_;
    QVariantList groupHits_;
    QList<MessageSearchResult> messageHits_;
    // Row key -> the hit it shows.
    QHash<QString, QVariantMap> contactByKey_;
    QHash<QString, QVariantMap> groupByKey_;
    QHash<QString, MessageSearchResult> messageByKey_;
    Timer debounceTimer_;
    int searchesFinished_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
};

}  // namespace qv
