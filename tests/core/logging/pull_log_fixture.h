/*
 * Builds the surroundings in which the pull log tests run a real PullLog. A command's logs come
 * from the real file sink and startup diagnostics, its archive goes to the fake uploader, and its
 * messages end up in sent. The parts are joined by callbacks stored in the fakes, which look at
 * the fixture's members when they are called. drive runs a command to its end by taking turns
 * between the event loop and the manual clock, so long waits pass quickly.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QList>

#include "core/base/clock.h"
#include "core/logging/file_sink.h"
#include "core/logging/local_state_snapshotter.h"
#include "core/logging/log_archive.h"
#include "core/logging/processed_request_store.h"
#include "core/logging/pull_log.h"
#include "core/logging/startup_diagnostics.h"
#include "core/logging/startup_logger.h"
#include "logging_fixture.h"
#include "support/fake_breadcrumb_target.h"
#include "support/fake_pull_log.h"

namespace qv::test {

// A PullLog over fakes: the messages it sends are kept, uploads are answered
// from a script (success with an object key when the script is empty) and
// keep the archive's entries, time runs on a manual clock.
class PullLogFixture : public SdkFixture {
protected:
    void SetUp() override {
        SdkFixture::SetUp();
        PreferencesBackend::instance().setScope(QStringLiteral("t_"), home.file(QStringLiteral("prefs.json")));
        logDir = home.file(QStringLiteral("logs"));
        tempDir = home.file(QStringLiteral("tmp"));
        QDir().mkpath(logDir);
        clock.setNowMs(QDateTime::currentMSecsSinceEpoch());
        contents->device = QVariantMap{{"deviceId", QStringLiteral("dev-local")}, {"os", QStringLiteral("Linux")}};
        contents->logs = [this](int days) { return sink.filesInRange(days); };
        // The captured pointer lives in the lambda object and not in the coroutine, so the lambda
        // has to outlive the task; contents holds it.
        contents->startup = [this](int days) -> QCoro::Task<QStringList> {
            co_return diagnostics.recentLogFiles(days);
        };
        // Looked up at the call: a test may set a snapshotter after SetUp, and until then this
        // yields null.
        contents->snapshot = [this] { return snapshotter.get(); };
        contents->folder = tempDir;
        uploader->answer = [this](QString path, QString category, QString id) {
            return fakeUpload(std::move(path), std::move(category), std::move(id));
        };
        pull = std::make_unique<PullLog>(replies, uploader, contents, failures, processed, breadcrumbs);
    }
    void TearDown() override {
        // PullLog goes first, before the SDK and the preferences are reset.
        pull.reset();
        SdkFixture::TearDown();
    }

    // "message errorCode" of each report to the monitoring service.
    QStringList monitoring() const {
        QStringList reported;
        for (const auto& r : failures->reports) {
            reported.append(r.message + u' ' + r.tags.value(QStringLiteral("errorCode")));
        }
        return reported;
    }

    struct Upload {
        QString path;
        QString category;
        QString requestId;
        QList<ArchiveEntry> entries;
    };

    // Reads the archive at once, because PullLog deletes it after the upload. The upload is
    // recorded before the hold, so a test can see one that is still under way. Answers are taken
    // from the script one per attempt, and the error text throw turns into an exception.
    QCoro::Task<PullLogUpload> fakeUpload(QString path, QString category, QString id) {
        Upload upload{path, category, id, {}};
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            upload.entries = readTarGz(file.readAll());
        }
        uploads.append(upload);
        if (holdUploadsMs > 0) {
            co_await Clock::instance().sleep(holdUploadsMs);
        }
        if (script.isEmpty()) {
            co_return PullLogUpload{true, QStringLiteral("http://oss/k"), QStringLiteral("debug_log/k"), 321, {}};
        }
        PullLogUpload answer = script.takeFirst();
        if (answer.error == QLatin1String("throw")) {
            throw std::runtime_error("socket closed");
        }
        co_return answer;
    }

    // Runs a task to its end, moving the manual clock on while it waits.
    void drive(QCoro::Task<void> task) {
        bool done = false;
        // The lambda captures nothing, as the temporary lambda is gone while its coroutine may
        // still wait; the task and the pointer are parameters and so live in the coroutine itself.
        [](QCoro::Task<void> t, bool* d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        }(std::move(task), &done);
        for (int i = 0; i < 400 && !done; ++i) {
            // Events run before the clock moves, so that the task can reach its next sleep first.
            // 400 steps of 100 ms allow 40 s of manual time, enough for the retry waits.
            QCoreApplication::processEvents();
            if (!done) {
                clock.advance(100);
            }
        }
        ASSERT_TRUE(done);
    }

    QStringList sentTypes() const {
        QStringList types;
        for (const QJsonObject& m : sent) {
            types.append(m.value("type").toString());
        }
        return types;
    }

    void writeFile(const QString& path, const QByteArray& content, qint64 ageMs) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        // The time is set on the reopened file, after the content is written out and closed, as a
        // later write would set it to the present.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::fromMSecsSinceEpoch(clock.nowMs() - ageMs), QFileDevice::FileModificationTime));
    }

    QString logDir;
    QString tempDir;
    ManualClock clock;
    ScopedClock scoped{&clock};
    DebugCapture debug;
    FileSink sink{[this] { return logDir; }};
    StartupLogger startupLogger;
    StartupDiagnostics diagnostics{startupLogger, [this] { return logDir; }};
    ProcessedRequestStore processed;
    std::unique_ptr<LocalStateSnapshotter> snapshotter;
    std::shared_ptr<FakePullLogReplies> replies = std::make_shared<FakePullLogReplies>();
    std::shared_ptr<FakePullLogUploader> uploader = std::make_shared<FakePullLogUploader>();
    std::shared_ptr<FakePullLogContents> contents = std::make_shared<FakePullLogContents>();
    std::shared_ptr<FakePullLogFailureReports> failures = std::make_shared<FakePullLogFailureReports>();
    std::shared_ptr<FakeBreadcrumbTarget> breadcrumbs = std::make_shared<FakeBreadcrumbTarget>();
    // Refers into replies and so has to be declared after it.
    QList<QJsonObject>& sent = replies->sent;
    QList<Upload> uploads;
    QList<PullLogUpload> script;
    qint64 holdUploadsMs = 0;
    std::unique_ptr<PullLog> pull;
};

}  // namespace qv::test
