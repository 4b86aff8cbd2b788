#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "media/media_engine_check.h"
#include "media/mpv_library.h"

namespace qv {
namespace {

const QString kHelper = QStringLiteral(QV_MEDIA_CHECK_HELPER);

bool engineMappedHere() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes, bool executable = false) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    if (executable) {
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
}

QString check(const QString& helper, const QString& note = {}) { return checkMediaEngine(helper, note); }

// The engine is loaded in the helper's process only: a session that plays
// nothing must not carry its libraries. The first real use still loads it
// here.
TEST(MediaEngineCheckTest, TheEngineLoadsInTheHelperAndNotHere) {
    ASSERT_FALSE(engineMappedHere()) << "this test needs a process of its own";
    EXPECT_EQ(check(kHelper), QString());
    EXPECT_FALSE(engineMappedHere());
    EXPECT_TRUE(mpvLibrary().error.isEmpty()) << mpvLibrary().error.toStdString();
    EXPECT_TRUE(engineMappedHere());
}

// A check that passed notes the engine file it found; a later check trusts
// the note only while it still describes that file and this build's needs.
TEST(MediaEngineCheckTest, TheNoteIsTrustedOnlyWhileItHolds) {
    QTemporaryDir dir;
    const QString note = dir.filePath(QStringLiteral("media_engine_check"));
    ASSERT_EQ(check(kHelper, note), QString());
    const QByteArray found = readAll(note);
    const QList<QByteArray> lines = found.split('\n');
    ASSERT_EQ(lines.size(), 4) << found.toStdString();
    EXPECT_TRUE(lines[0].contains("libmpv.so")) << found.toStdString();
    EXPECT_TRUE(lines[3].startsWith("mpv_create ")) << found.toStdString();
    EXPECT_EQ(found, mpvCheckNote(QString::fromUtf8(lines[0])));

    // A note that holds answers without the helper: here one of a file
    // that is no engine, with a helper that does not exist.
    const QString standIn = dir.filePath(QStringLiteral("stand-in.so"));
    writeAll(standIn, "not a library");
    const QByteArray standInNote = mpvCheckNote(standIn);
    writeAll(note, standInNote);
    EXPECT_EQ(check(dir.filePath(QStringLiteral("no-helper")), note), QString());
    EXPECT_EQ(readAll(note), standInNote);

    // Any other note sends the check to the helper again, and the engine
    // is noted anew.
    const QList<QByteArray> standInLines = standInNote.split('\n');
    const struct {
        const char* name;
        QByteArray note;
    } stale[] = {
        {"changed size", standInLines[0] + "\n1\n" + standInLines[2] + '\n' + standInLines[3]},
        {"changed time", standInLines[0] + '\n' + standInLines[1] + "\n0\n" + standInLines[3]},
        {"file gone", dir.filePath(QStringLiteral("gone.so")).toUtf8() + "\n13\n0\n" + standInLines[3]},
        {"other entry points", standInLines[0] + '\n' + standInLines[1] + '\n' + standInLines[2] + "\nmpv_create"},
        {"garbage", "\n\n\n"},
    };
    for (const auto& c : stale) {
        writeAll(note, c.note);
        EXPECT_EQ(check(kHelper, note), QString()) << c.name;
        EXPECT_EQ(readAll(note), found) << c.name;
    }
}

// What the boot step reports when the check fails; a failed check leaves
// no note, so the next start checks again.
TEST(MediaEngineCheckTest, AFailedCheckSaysWhyAndLeavesNoNote) {
    QTemporaryDir dir;
    const QString note = dir.filePath(QStringLiteral("media_engine_check"));
    const QString refusing = dir.filePath(QStringLiteral("refusing"));
    writeAll(refusing,
             "#!/bin/sh\necho 'the media engine library could not be loaded: libmpv.so.2: nothing here' >&2\nexit 1\n",
             true);
    const QString silent = dir.filePath(QStringLiteral("silent"));
    writeAll(silent, "#!/bin/sh\nexit 3\n", true);
    const QString crashing = dir.filePath(QStringLiteral("crashing"));
    writeAll(crashing, "#!/bin/sh\nkill -SEGV $$\n", true);
    const struct {
        const char* name;
        QString helper;
        QString startsWith;
    } cases[] = {
        {"the loader's reason", refusing,
         QStringLiteral("the media engine library could not be loaded: libmpv.so.2: nothing here")},
        {"no reason given", silent, QStringLiteral("the media engine could not be loaded")},
        {"the helper crashed", crashing, QStringLiteral("the media engine check stopped: ")},
        {"no helper", dir.filePath(QStringLiteral("missing")),
         QStringLiteral("the media engine check could not be started: ")},
    };
    for (const auto& c : cases) {
        writeAll(note, "stale");
        const QString error = check(c.helper, note);
        EXPECT_TRUE(error.startsWith(c.startsWith)) << c.name << ": " << error.toStdString();
        EXPECT_FALSE(QFile::exists(note)) << c.name;
    }
}

}  // namespace
}  // namespace qv
