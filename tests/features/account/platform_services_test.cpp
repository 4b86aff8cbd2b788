/*
 * Runs the system clipboard, the version reader and the desktop shell through their tasks, each
 * awaited with runTask. The clipboard test puts text, an image and then files on one shared
 * clipboard, so each step also shows what the step before left there. The second test reads the
 * version details and checks that unsuitable requests are turned down.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "support/test_support.h"
#include "ui/kit/desktop_platform.h"

namespace qv::ui {
namespace {

using test::runTask;

QByteArray pngOf(QColor colour) {
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(PlatformServicesTest, TheClipboardAnswersWhatItHoldsAndNothingElse) {
    test::TempHome home;
    SystemClipboard services;
    runTask(services.copyText(QStringLiteral("hello 你好")));
    EXPECT_EQ(runTask(services.readText()), QStringLiteral("hello 你好"));
    EXPECT_EQ(runTask(services.readImage()), std::nullopt);
    EXPECT_EQ(runTask(services.readFiles()), QStringList());

    runTask(services.writeImage(std::nullopt));  // nothing happens
    EXPECT_EQ(runTask(services.readText()), QStringLiteral("hello 你好"));
    runTask(services.writeImage(pngOf(Qt::red)));
    const std::optional<QByteArray> image = runTask(services.readImage());
    ASSERT_TRUE(image.has_value());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(*image));
    EXPECT_EQ(decoded.size(), QSize(4, 3));

    // The clipboard takes ownership of the QMimeData, so the test must not delete it.
    auto* files = new QMimeData;
    // The path has a blank and an ampersand to show that it comes back unescaped. The https
    // address names no local file, so readFiles() has to leave it out.
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a b&c.txt")), QUrl(QStringLiteral("https://x/y"))});
    QGuiApplication::clipboard()->setMimeData(files);
    EXPECT_EQ(runTask(services.readFiles()), QStringList{QStringLiteral("/tmp/a b&c.txt")});
}

TEST(PlatformServicesTest, VersionInformationAndRefusedLinks) {
    test::TempHome home;
    const AppVersionInfo info = runTask(ExecutableAppVersion().read());
    SystemDesktopShell services;
    EXPECT_EQ(info.version, QStringLiteral("1.0.0"));
    EXPECT_EQ(info.buildNumber, QStringLiteral("7"));
    EXPECT_EQ(info.packageName, QStringLiteral("org.quorvane.test"));
    EXPECT_FALSE(runTask(services.openUrlExternally(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(runTask(services.openFileWithShell(QString(), std::nullopt)));
    // A refused link answers false, but a failed launch has to reach the caller as an exception.
    home.platform().launcher->fail = true;
    EXPECT_ANY_THROW(runTask(services.launchNewInstance()));
}

}  // namespace
}  // namespace qv::ui
