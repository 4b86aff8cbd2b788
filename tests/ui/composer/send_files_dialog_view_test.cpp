#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include "support/qml_host_fixture.h"
#include "support/test_support.h"
#include "ui/composer/send_files_dialog_state.h"
#include "ui/kit/app_theme.h"

namespace qv::ui {
namespace {

// The dialog as the chat page opens it, over a window of a grey no token
// has, for the files the test hands it.
const char* kSendFilesHost = R"(
import QtQuick
import Quorvane.Composer
Window {
    id: win
    width: 480; height: 640; visible: true; color: "#808080"
    property QtObject filesState
    Component { id: dialog; SendFilesDialog {} }
    function openDialog() { dialog.createObject(win.contentItem, { dialogState: win.filesState }) }
}
)";

class SendFilesDialogViewTest : public qv::test::QmlHostTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        AppTheme::instance().setDarkOverride(GetParam());
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"报告.pdf", "photos.zip", "song.mp3", "预算.xlsx", "notes.txt"}) {
            QFile file(dir.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
            paths << file.fileName();
        }
        state = std::make_unique<SendFilesDialogState>(paths);
        load(kSendFilesHost);
        set("filesState", QVariant::fromValue<QObject*>(state.get()));
        QMetaObject::invokeMethod(window, "openDialog");
        ASSERT_TRUE(test::waitUntil([&] { return icons().size() == paths.size(); }, 3000));
        QQuickItem* confirm = item("sendFilesConfirm");
        ASSERT_NE(confirm, nullptr);
        // Until the dialog has finished opening, its scale and opacity move.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return pixel(confirm, {6, confirm->height() / 2}) == AppTheme::instance().accent();
            },
            3000));
    }
    void TearDown() override {
        // The dialog goes before the state it shows.
        qDeleteAll(engine.rootObjects());
        AppTheme::instance().followSystem();
    }

    QList<QQuickItem*> icons() { return test::findVisible(window->contentItem(), QStringLiteral("sendFilesTypeIcon")); }
    QColor pixel(QQuickItem* of, QPointF point) {
        return window->grabWindow().pixelColor(of->mapToScene(point).toPoint()).toRgb();
    }

    QTemporaryDir dir;
    QStringList paths;
    std::unique_ptr<SendFilesDialogState> state;
};

// Each file is drawn with its own type's mark: the kinds the state names
// for its ending, each in a colour of its own, so a PDF, an archive, a
// song, a table and a plain file tell apart before their names are read.
TEST_P(SendFilesDialogViewTest, EachFileIsDrawnWithItsOwnTypeIcon) {
    const QList<QQuickItem*> shown = icons();
    QStringList kinds;
    QSet<QRgb> fills;
    for (QQuickItem* icon : shown) {
        kinds << icon->property("kind").toString();
        fills.insert(pixel(icon, {4, icon->height() - 4}).rgb());
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (QStringList{"archive", "audio", "document", "pdf", "table"}));
    EXPECT_EQ(fills.size(), paths.size());
    saveArtefact(QStringLiteral(QV_TEST_ARTIFACT_DIR),
                 QStringLiteral("send_files_dialog_%1.png").arg(GetParam() ? "dark" : "light"));
}

// "发送" is the dialog's primary action in the accent, "取消" a quiet text
// button: neither is the grey of a control that cannot be used.
TEST_P(SendFilesDialogViewTest, SendIsDrawnInTheAccent) {
    const AppTheme& t = AppTheme::instance();
    QQuickItem* confirm = item("sendFilesConfirm");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isEnabled());
    EXPECT_EQ(pixel(confirm, {6, confirm->height() / 2}), t.accent());
    EXPECT_NE(pixel(confirm, {6, confirm->height() / 2}), t.disabledFill());
}

// The send-picture dialog's "发送", opened on a picture as a paste opens it.
TEST_P(SendFilesDialogViewTest, TheSendPictureDialogsSendIsDrawnInTheAccent) {
    const QString picture = dir.filePath(QStringLiteral("pasted.png"));
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(0x40, 0x90, 0x60));
    ASSERT_TRUE(image.save(picture));
    QQmlApplicationEngine pictureEngine;
    pictureEngine.loadData(R"(
import QtQuick
import Quorvane.Composer
Window {
    width: 640; height: 640; visible: true; color: "#808080"
    property string picture
    Component { id: dialog; SendImageDialog {} }
    function openDialog() { dialog.createObject(contentItem, { imagePath: picture }) }
}
)");
    ASSERT_FALSE(pictureEngine.rootObjects().isEmpty());
    auto* pictureWindow = qobject_cast<QQuickWindow*>(pictureEngine.rootObjects().first());
    ASSERT_NE(pictureWindow, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pictureWindow));
    pictureWindow->setProperty("picture", picture);
    QMetaObject::invokeMethod(pictureWindow, "openDialog");
    QQuickItem* confirm = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const auto found = test::findVisible(pictureWindow->contentItem(), QStringLiteral("sendImageConfirm"));
            confirm = found.isEmpty() ? nullptr : found.first();
            return confirm != nullptr;
        },
        3000));
    const auto fill = [&] {
        return pictureWindow->grabWindow()
            .pixelColor(confirm->mapToScene(QPointF(6, confirm->height() / 2)).toPoint())
            .toRgb();
    };
    EXPECT_TRUE(test::waitUntil([&] { return fill() == AppTheme::instance().accent(); }, 3000))
        << fill().name().toStdString();
    QDir().mkpath(QStringLiteral(QV_TEST_ARTIFACT_DIR));
    pictureWindow->grabWindow().save(QStringLiteral(QV_TEST_ARTIFACT_DIR) +
                                     QStringLiteral("/send_picture_dialog_%1.png").arg(GetParam() ? "dark" : "light"));
}

INSTANTIATE_TEST_SUITE_P(Themes, SendFilesDialogViewTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Dark" : "Light"; });

}  // namespace
}  // namespace qv::ui
