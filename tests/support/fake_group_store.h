#pragma once

// A group store that answers what a test sets and records what was asked
// and kept.

#include <QList>
#include <functional>
#include <utility>

#include "im/api/group_channel.h"
#include "support/copied.h"

namespace qv::test {

class FakeGroupStore final : public GroupStore {
public:
    QVariantList savedGroups;
    QVariantList members;
    QMap<QString, qint64> readMap;
    // Set when a read of the members must answer later, or per group.
    std::function<QCoro::Task<QVariantList>(QString conversationId)> membersAnswer;

    QStringList membersAsked;
    QList<std::pair<QString, QVariantList>> saved;

    QCoro::Task<QVariantList> loadSavedGroups() override { co_return test::copied(savedGroups); }
    QCoro::Task<QVariantList> loadLocalMembers(QString conversationId) override {
        membersAsked.append(conversationId);
        if (membersAnswer) co_return co_await membersAnswer(std::move(conversationId));
        co_return test::copied(members);
    }
    QCoro::Task<void> saveLocalMembers(QString conversationId, QVariantList list) override {
        saved.append({std::move(conversationId), std::move(list)});
        co_return;
    }
    QCoro::Task<QMap<QString, qint64>> loadReadMap(QString) override { co_return test::copied(readMap); }
};

}  // namespace qv::test
