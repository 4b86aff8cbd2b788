#include "media/media_engine_check.h"

#include <QFile>
#include <QProcess>
#include <QSaveFile>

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

QString checkMediaEngine(const QString& helperPath, const QString& noteFile) {
    if (noteStillHolds(noteFile)) {
        return {};
    }
    if (!noteFile.isEmpty()) {
        QFile::remove(noteFile);
    }
    QProcess process;
    process.setProgram(helperPath);
    process.start(QIODevice::ReadOnly);
    // Waited for, not awaited: the boot steps after this one (the server
    // node, the client's identity) then still run before the login page
    // takes input, as they did when the engine was loaded here. Awaited,
    // the check would let a login start before them. Later starts skip it
    // through the note.
    if (!process.waitForStarted(kStartMs)) {
        return QStringLiteral("the media engine check could not be started: ") + process.errorString();
    }
    if (!process.waitForFinished(kFinishMs)) {
        process.kill();
        process.waitForFinished(1000);
        return QStringLiteral("the media engine check did not finish");
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        return QStringLiteral("the media engine check stopped: ") + process.errorString();
    }
    if (process.exitCode() != 0) {
        const QString why = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return why.isEmpty() ? QStringLiteral("the media engine could not be loaded") : why;
    }
    writeNote(noteFile, QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed());
    return {};
}

}  // namespace qv
