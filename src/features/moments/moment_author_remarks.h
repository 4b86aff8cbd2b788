#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "im/api/conversation_store.h"

namespace qv {

// The remark the signed-in user gave each post author, read from the local
// conversation store once per author and shared by every card. A lookup
// that found nothing is kept as well; one that failed is not. The cache
// belongs to one signed-in user: another one, or none, starts it afresh,
// and an answer to a lookup begun for the previous user is dropped.
class MomentAuthorRemarks : public QObject {
    Q_OBJECT
public:
    // Reads the remarks from conversations (none: not yet, see attach).
    explicit MomentAuthorRemarks(std::shared_ptr<ConversationStore> conversations = nullptr, QObject* parent = nullptr)
        : QObject(parent), conversations_(std::move(conversations)) {}
    static MomentAuthorRemarks& instance();
    // The process's table, handed once by the application's wiring to the
    // instance(), which is made before any store is.
    void attach(std::shared_ptr<ConversationStore> conversations) { conversations_ = std::move(conversations); }

    QString owner() const { return owner_; }
    void setOwner(const QString& userId);

    bool known(const QString& authorId) const { return cache_.contains(authorId); }
    // The remark when one is known, else empty.
    QString remark(const QString& authorId) const { return cache_.value(authorId).value_or(QString()); }

    // Starts the lookup of an author not known yet, once at a time.
    void request(const QString& authorId);
    QCoro::Task<void> lookup(QString authorId);

Q_SIGNALS:
    // The author's entry was filled.
    void remarkKnown(const QString& authorId);

private:
    std::shared_ptr<ConversationStore> conversations_;
    QString owner_;
    QHash<QString, std::optional<QString>> cache_;
    QSet<QString> pending_;
    LifeGuard guard_;
};

}  // namespace qv
