#include "features/moments/moment_author_remarks.h"

#include "core/base/debug_console.h"
#include "core/base/spawn.h"

namespace qv {

MomentAuthorRemarks& MomentAuthorRemarks::instance() {
    static MomentAuthorRemarks remarks;
    return remarks;
}

void MomentAuthorRemarks::setOwner(const QString& userId) {
    if (userId == owner_) return;
    owner_ = userId;
    cache_.clear();
    pending_.clear();
    guard_.reset();
}

void MomentAuthorRemarks::request(const QString& authorId) {
    if (authorId.isEmpty() || owner_.isEmpty() || cache_.contains(authorId) || pending_.contains(authorId)) return;
    spawn(lookup(authorId), QStringLiteral("moment author remark"));
}

QCoro::Task<void> MomentAuthorRemarks::lookup(QString authorId) {
    // Held by the lookup: a later attach does not end the table it reads.
    const std::shared_ptr<ConversationStore> store = conversations_;
    if (!store) co_return;  // no store yet: asked again by the next card
    auto alive = guard_.token();
    pending_.insert(authorId);
    std::optional<QString> found;
    try {
        // The single chat with the author carries the remark; its row is
        // found by the peer's user id (the conversation's own id differs).
        auto job = store->getPeerRemarks(QStringList{authorId});
        const QMap<QString, QString> remarks = co_await std::move(job);
        const QString r = remarks.value(authorId).trimmed();
        if (!r.isEmpty()) found = r;
    } catch (const std::exception& e) {
        debugConsolePrint(QStringLiteral("[MomentService] remark lookup failed: ") + QString::fromUtf8(e.what()));
        if (alive) pending_.remove(authorId);
        co_return;
    }
    if (!alive) co_return;
    pending_.remove(authorId);
    cache_.insert(authorId, found);
    Q_EMIT remarkKnown(authorId);
}

}  // namespace qv
