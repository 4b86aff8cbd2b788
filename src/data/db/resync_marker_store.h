#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qv {

// Conversations whose inbound messages failed to be written and that the
// sync engine resynchronises after the next authentication. The set lives
// in memory, loaded once per account from the preferences string list
// "im_resync_dirty_convs_v1:" + the account's user id, and is written back
// whole after a change. Storage failures are ignored: a marker that could
// not be stored is still held for this process.
class ResyncMarkerStore {
public:
    using AccountProvider = std::function<QString()>;

    static ResyncMarkerStore& instance();
    explicit ResyncMarkerStore(AccountProvider account);

    QCoro::Task<void> load();
    QCoro::Task<void> persist();
    QCoro::Task<void> markDirty(QString conversationId);
    // Forgets the mark once the conversation's resync request is out.
    QCoro::Task<void> clear(QString conversationId);
    QCoro::Task<QSet<QString>> getDirtyConversationIds();

    static QString keyFor(const QString& accountId);

private:
    struct AccountSet {
        bool loaded = false;
        QSet<QString> ids;
    };

    AccountProvider account_;
    QHash<QString, AccountSet> sets_;
};

// What the WebSocket client runs when the background write of an inbound
// event failed: prints the failure, marks the event's conversation for
// resync when the event type carries messages, logs "persist failed".
// Never fails.
void handleInboundPersistFailure(const QString& type, const QString& error, const QString& stackTrace,
                                 const QVariantMap& event, ResyncMarkerStore& markers = ResyncMarkerStore::instance());

}  // namespace qv
