#pragma once

#include <QString>
#include <QVariantList>
#include <functional>

#include <qcoro/qcorotask.h>

namespace qv {

// Group conversations that have just gone away for the user (left,
// disbanded, removed), remembered for a day so that late frames and list
// pages neither bring them back nor write into them.
//
// The set lives in the preferences as a JSON object {conversation id:
// expiry in ms}, one entry per account ("removed_conversation_ids:" + the
// account's user id), so that an account switch in one process never hides
// the new account's conversations. Without a signed-in account nothing is
// removed and nothing is recorded. Every operation reads the entry again,
// drops expired ids and stores the pruned set.
class RemovedConversationRegistry {
public:
    static constexpr qint64 kDefaultWindowMs = 86'400'000;

    // The signed-in account (empty when none): ImDatabase's current user.
    using AccountProvider = std::function<QString()>;

    static RemovedConversationRegistry& instance();
    explicit RemovedConversationRegistry(AccountProvider account);

    QCoro::Task<void> markRemoved(QString conversationId, qint64 windowMs = kDefaultWindowMs);
    QCoro::Task<bool> isRemoved(QString conversationId);
    // The maps whose "id" (else "conversationId") is not removed; maps
    // without an id stay. Order is kept.
    QCoro::Task<QVariantList> filterRemoved(QVariantList conversations);

    // The preferences key of an account's set.
    static QString keyFor(const QString& accountId);

private:
    AccountProvider account_;
};

}  // namespace qv
