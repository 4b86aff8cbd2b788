#pragma once

// Fakes of what a snapshot reads: each part answers what the test set (an
// empty object unless set), or throws the test's failure; the logger's
// health likewise.

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <stdexcept>

#include "core/logging/local_state_snapshotter.h"
#include "support/copied.h"

namespace qv::test {

class FakeLocalStateSources : public LocalStateSources {
public:
    // By part name ("db", "conversations", ...): the answer, or the text of
    // the failure it throws.
    QHash<QString, QJsonValue> answers;
    QHash<QString, QString> failures;
    QStringList dirtyIds;
    QStringList reads;

    QCoro::Task<QJsonValue> db() override { return answer(QStringLiteral("db")); }
    QCoro::Task<QJsonValue> conversations() override { return answer(QStringLiteral("conversations")); }
    QCoro::Task<QJsonValue> syncCursors() override { return answer(QStringLiteral("syncCursors")); }
    QCoro::Task<QJsonValue> webSocket() override { return answer(QStringLiteral("webSocket")); }
    QCoro::Task<QJsonValue> chatList() override { return answer(QStringLiteral("chatList")); }
    QCoro::Task<QJsonValue> auth() override { return answer(QStringLiteral("auth")); }
    QCoro::Task<QStringList> resyncMarkers() override {
        reads.append(QStringLiteral("resyncMarkers"));
        co_return test::copied(dirtyIds);
    }

private:
    QCoro::Task<QJsonValue> answer(QString part) {
        reads.append(part);
        if (failures.contains(part)) {
            throw std::runtime_error(failures.value(part).toStdString());
        }
        co_return answers.value(part, QJsonObject());
    }
};

class FakeLoggerHealth : public LoggerHealth {
public:
    QJsonObject health;
    std::optional<QString> failure;

    QJsonObject status() override {
        if (failure) {
            throw std::runtime_error(failure->toStdString());
        }
        return health;
    }
};

}  // namespace qv::test
