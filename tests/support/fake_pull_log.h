#pragma once

// Fakes of what the log pull sends, uploads, packs and reports: each keeps
// its calls and answers what the test set (an upload without an answer
// succeeds, a listing without one is empty).

#include <QJsonObject>
#include <QList>
#include <functional>

#include "core/logging/pull_log.h"

namespace qv::test {

struct FakePullLogReplies : PullLogReplies {
    QList<QJsonObject> sent;

    void send(const QJsonObject& message) override { sent.append(message); }
};

struct FakePullLogUploader : PullLogUploader {
    struct Call {
        QString path;
        QString category;
        QString requestId;
    };
    QList<Call> calls;
    std::function<QCoro::Task<PullLogUpload>(QString path, QString category, QString requestId)> answer;

    QCoro::Task<PullLogUpload> upload(QString path, QString category, QString requestId) override {
        calls.append({path, category, requestId});
        if (answer) co_return co_await answer(std::move(path), std::move(category), std::move(requestId));
        co_return PullLogUpload{true, QStringLiteral("http://oss/k"), QStringLiteral("debug_log/k"), 321, {}};
    }
};

struct FakePullLogContents : PullLogContents {
    QVariantMap device;
    std::function<QCoro::Task<QStringList>(int days)> logs;
    std::function<QCoro::Task<QStringList>(int days)> startup;
    std::function<LocalStateSnapshotter*()> snapshot;
    QString folder;

    // A copy: co_return of a non-const lvalue moves from it (the task's
    // forwarding return_value).
    QCoro::Task<QVariantMap> deviceInfo() override { co_return QVariantMap(device); }
    QCoro::Task<QStringList> logFiles(int days) override {
        if (logs) co_return co_await logs(days);
        co_return QStringList();
    }
    QCoro::Task<QStringList> startupFiles(int days) override {
        if (startup) co_return co_await startup(days);
        co_return QStringList();
    }
    LocalStateSnapshotter* snapshotter() override { return snapshot ? snapshot() : nullptr; }
    QString temporaryFolder() override { return folder; }
};

struct FakePullLogFailureReports : PullLogFailureReports {
    struct Report {
        QString message;
        QMap<QString, QString> tags;
        QVariantMap context;
    };
    QList<Report> reports;

    void report(const QString& message, const QMap<QString, QString>& tags, const QVariantMap& context) override {
        reports.append({message, tags, context});
    }
};

}  // namespace qv::test
