#include "media/media_engine_check.h"

#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <memory>
#include <qcoro/qcoroprocess.h>

#include "media/mpv_library.h"

namespace qv {
namespace {

constexpr int kStartMs = 10'000;
constexpr int kFinishMs = 30'000;

bool noteStillHolds(const QString& noteFile) {
    QFile file(noteFile);
    if (noteFile.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray note = file.read(4096);
    const qsizetype end = note.indexOf('\n');
    return end > 0 && note == mpvCheckNote(QString::fromUtf8(note.left(end)));
}

void writeNote(const QString& noteFile, const QString& libraryFile) {
    const QByteArray note = mpvCheckNote(libraryFile);
    QSaveFile file(noteFile);
    if (!noteFile.isEmpty() && !note.isEmpty() && file.open(QIODevice::WriteOnly)) {
        file.write(note);
        file.commit();
    }
}

}  // namespace

QCoro::Task<QString> checkMediaEngine(QString helperPath, QString noteFile) {
    if (noteStillHolds(noteFile)) {
        co_return QString();
    }
    if (!noteFile.isEmpty()) {
        QFile::remove(noteFile);
    }
    auto process = std::make_unique<QProcess>();
    process->setProgram(helperPath);
    process->start(QIODevice::ReadOnly);
    // Waited for here rather than awaited: starting takes a few
    // milliseconds, and a program that cannot be started reports only an
    // error, which an awaited start would wait out to its time limit.
    if (!process->waitForStarted(kStartMs)) {
        co_return QStringLiteral("the media engine check could not be started: ") + process->errorString();
    }
    if (!co_await qCoro(*process).waitForFinished(std::chrono::milliseconds(kFinishMs))) {
        process->kill();
        process->waitForFinished(1000);
        co_return QStringLiteral("the media engine check did not finish");
    }
    if (process->exitStatus() != QProcess::NormalExit) {
        co_return QStringLiteral("the media engine check stopped: ") + process->errorString();
    }
    if (process->exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        co_return why.isEmpty() ? QStringLiteral("the media engine could not be loaded") : why;
    }
    writeNote(noteFile, QString::fromLocal8Bit(process->readAllStandardOutput()).trimmed());
    co_return QString();
}

}  // namespace qv
