/*
 * Runs AvatarSaver against the local test server, with a scripted dialog in place of the real one.
 * The fixture's save() builds a fresh saver per call, starts it on a URL, waits until it is idle
 * and turns its signals into a failure text and savedPaths. The dialog outlives those savers, so
 * its asked count adds up over the three saves of the test, and its answer has to be set before a
 * save starts.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include "core/net/net_fixture.h"
#include "core/sdk/sdk_paths.h"
#include "features/settings/qml/settings_ui.h"
#include "media/media_transfer_service.h"
#include "media_store.h"
#include "support/copied.h"

namespace qv {
namespace {

using test::waitUntil;

// Answers at once with the preset value; an empty optional stands for a cancelled dialog.
class AnsweringSaveDialog : public SaveFileDialog {
public:
    QCoro::Task<std::optional<QString>> choose(QString, QString name, QString) override {
        ++asked;
        suggested = name;
        // The download is complete when the dialog asks.
        downloadedBeforeAsking = QDir(temporary).entryList(QDir::Files);
        co_return test::copied(answer);
    }
    int asked = 0;
    QString suggested;
    QString temporary;
    QStringList downloadedBeforeAsking;
    std::optional<QString> answer;
};

// Saving a picture from the avatar viewer: downloaded into the temporary
// folder, offered through the save dialog, and the download never kept.
class AvatarSaverTest : public test::NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        dialog.temporary = temporaryDirectory();
        // The store and key come back in the requested URL, /oss/primary/avatars/7.jpg. No object
        // is put for missing.jpg, which is what makes the third save fail.
        server().server().media().putObject("primary", "avatars/7.jpg", QByteArray(4096, 'j'));
    }
    void TearDown() override { NetTest::TearDown(); }
    // Runs one save to its end; the failure text, or empty.
    QString save(const QString& url) {
        AvatarSaver saver(&dialog);
        QSignalSpy saved(&saver, &AvatarSaver::saved);
        QSignalSpy failed(&saver, &AvatarSaver::failed);
        saver.save(url);
        // The saver must be busy as soon as save() returns; otherwise the waits below could take a
        // saver that has not begun for a finished one.
        EXPECT_TRUE(saver.busy());
        EXPECT_TRUE(waitUntil([&] { return !saver.busy() && dialog.asked + failed.size() > 0; }));
        EXPECT_TRUE(waitUntil([&] { return !saver.busy(); }));
        savedPaths.clear();
        for (const auto& args : saved) savedPaths << args.at(0).toString();
        return failed.isEmpty() ? QString() : failed.first().at(0).toString();
    }
    QStringList leftInTemporary() const { return QDir(dialog.temporary).entryList(QDir::Files); }

    AnsweringSaveDialog dialog;
    QStringList savedPaths;
};

TEST_F(AvatarSaverTest, ASavedOrCancelledCopyLeavesNoDownloadAndAFailedOneSaysWhy) {
    const QString url = server().url(QStringLiteral("/oss/primary/avatars/7.jpg"));
    // One level above the temporary folder, so the kept copy is not counted by leftInTemporary().
    const QString target = QDir(dialog.temporary).filePath(QStringLiteral("../chosen.jpg"));
    dialog.answer = QDir::cleanPath(target);
    EXPECT_EQ(save(url), QString());
    EXPECT_EQ(dialog.asked, 1);
    EXPECT_TRUE(dialog.suggested.startsWith(QStringLiteral("avatar_")) &&
                dialog.suggested.endsWith(QStringLiteral(".jpg")))
        << dialog.suggested.toStdString();
    EXPECT_EQ(dialog.downloadedBeforeAsking.size(), 1);
    EXPECT_EQ(savedPaths, QStringList{QDir::cleanPath(target)});
    EXPECT_TRUE(leftInTemporary().isEmpty()) << leftInTemporary().join(u' ').toStdString();

    dialog.answer.reset();
    EXPECT_EQ(save(url), QString());
    EXPECT_EQ(dialog.asked, 2);
    EXPECT_TRUE(savedPaths.isEmpty()) << "a cancel says nothing";
    EXPECT_TRUE(leftInTemporary().isEmpty()) << "a cancel deletes the download";

    const QString failure = save(server().url(QStringLiteral("/oss/primary/avatars/missing.jpg")));
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(dialog.asked, 2) << "nothing to save: no dialog";
    EXPECT_TRUE(leftInTemporary().isEmpty());
}

}  // namespace
}  // namespace qv
