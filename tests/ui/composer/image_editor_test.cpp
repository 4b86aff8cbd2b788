#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>

#include "core/sdk/sdk_paths.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "ui/composer/edited_image.h"
#include "ui/composer/image_editor_page_state.h"
#include "ui/composer/image_send_preview_state.h"
#include "ui/composer/send_image_dialog_state.h"

namespace qv::test {
namespace {

using ui::ImageEditorPageState;
using ui::ImageEditorStroke;

// How much of the stroke colour a pixel over white holds, 0..1 (read on
// the green channel, which the red pen leaves at 0x52 at full cover).
double editorCover(QRgb pixel) { return (255.0 - qGreen(pixel)) / (255.0 - 0x52); }

// The stroke's thickness across row y (or column x): the summed cover of
// the pixels of that line, which antialiasing keeps equal to the width.
double editorColumnCover(const QImage& image, int x) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) sum += editorCover(image.pixel(x, y));
    return sum;
}
double editorRowCover(const QImage& image, int y) {
    double sum = 0;
    for (int x = 0; x < image.width(); ++x) sum += editorCover(image.pixel(x, y));
    return sum;
}

const QColor kPen(0xFF, 0x52, 0x52);

QImage whitePicture(int w = 200, int h = 100) {
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return picture;
}

// A horizontal line through the middle of a 200 x 100 picture, and a dot:
// the thickness is the width fraction times 200, within 2..24.
TEST(ImageBurnInTest, StrokesAreBurntInTheirColourAndThickness) {
    struct Case {
        double widthFraction;
        double thickness;
    };
    const QList<Case> cases{{0.001, 2}, {0.015, 3}, {0.04, 8}, {0.075, 15}, {0.12, 24}, {0.5, 24}};
    const QImage picture = whitePicture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widthFraction);
        EXPECT_DOUBLE_EQ(ui::burnInThickness(c.widthFraction, 200), c.thickness);
        const QList<ImageEditorStroke> strokes{
            {kPen, {QPointF(0.1, 0.5), QPointF(0.5, 0.5)}, c.widthFraction},  // a line from x 20 to 100, y 50
            {kPen, {QPointF(0.8, 0.5)}, c.widthFraction},                     // a dot at x 160
        };
        const QImage burnt = ui::burnInStrokes(picture, strokes);
        ASSERT_EQ(burnt.size(), picture.size());
        EXPECT_EQ(QColor(burnt.pixel(60, 50)), kPen);
        EXPECT_EQ(QColor(burnt.pixel(160, 50)), kPen);
        EXPECT_NEAR(editorColumnCover(burnt, 60), c.thickness, 0.35);
        // The dot's diameter across its middle row, the line kept out of it
        // by the rows above the line's reach where the line is thin.
        double dot = 0;
        for (int x = 130; x < 200; ++x) dot += editorCover(burnt.pixel(x, 50));
        EXPECT_NEAR(dot, c.thickness, 0.5);
        EXPECT_EQ(QColor(burnt.pixel(5, 5)), QColor(Qt::white));      // far from both
        EXPECT_EQ(QColor(picture.pixel(60, 50)), QColor(Qt::white));  // the source is a copy's
    }
    // Points land on whole pixels of the picture, whatever its size: a
    // vertical line at x = 0.25 of a 400-wide picture is centred on x 100.
    const QImage wide =
        ui::burnInStrokes(whitePicture(400, 100), {{kPen, {QPointF(0.25, 0.1), QPointF(0.25, 0.9)}, 0.01}});
    EXPECT_NEAR(editorRowCover(wide, 50), 4, 0.35);
    EXPECT_EQ(QColor(wide.pixel(100, 50)), kPen);
    EXPECT_EQ(QColor(wide.pixel(97, 50)), QColor(Qt::white));
}

// The page's state on a real file: what is written, where, in which format.
class ImageEditorStateTest : public ::testing::Test {
protected:
    QString picture(const QString& name, const char* format, const QImage& image = whitePicture()) {
        const QString path = home.file(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }
    // A loaded editor on a 400 x 400 canvas: a 200 x 100 picture is shown
    // at (0, 100) 400 x 200.
    std::unique_ptr<ImageEditorPageState> opened(const QString& path) {
        auto state = std::make_unique<ImageEditorPageState>();
        state->setCanvasSize(QSizeF(400, 400));
        state->setImagePath(path);
        EXPECT_TRUE(waitUntil([&] { return state->loaded(); }));
        return state;
    }
    QStringList editedFiles() const {
        return QDir(temporaryDirectory()).entryList({QStringLiteral("chat_edit_*")}, QDir::Files);
    }
    QString finishedWith(ImageEditorPageState& state) {
        QSignalSpy finished(&state, &ImageEditorPageState::finished);
        state.saveEditedImage();
        EXPECT_TRUE(waitUntil([&] { return finished.count() == 1; }));
        state.saveEditedImage();  // once closed, nothing more
        QCoreApplication::processEvents();
        EXPECT_EQ(finished.count(), 1);
        return finished.isEmpty() ? QString() : finished.first().first().toString();
    }

    TempHome home;
};

TEST_F(ImageEditorStateTest, AStrokeIsWrittenIntoANewFileOfTheSourcesKind) {
    struct Case {
        QString name;
        const char* format;
        QByteArray magic;
        QString extension;
    };
    const QList<Case> cases{
        {"photo.JPEG", "JPEG", "\xFF\xD8", ".jpg"},
        {"photo.jpg", "JPEG", "\xFF\xD8", ".jpg"},
        {"shot.png", "PNG", "\x89PNG", ".png"},
        {"anim.gif", "PNG", "\x89PNG", ".png"},  // named by its file, not its bytes
        {"pic.bmp", "BMP", "\x89PNG", ".png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto state = opened(picture(c.name, c.format));
        ASSERT_TRUE(state->loaded());
        state->setPenWidth(16);
        state->startStroke(QPointF(40, 200));
        state->extendStroke(QPointF(200, 200));
        // Width 16 over a picture shown 400 wide: 0.04, 8 pixels burnt in.
        ASSERT_TRUE(state->currentMap().isValid());
        EXPECT_DOUBLE_EQ(state->currentMap().toMap().value("widthFactor").toDouble(), 0.04);
        const QString out = finishedWith(*state);
        EXPECT_TRUE(QFileInfo(out).fileName().startsWith("chat_edit_")) << out.toStdString();
        EXPECT_TRUE(out.endsWith(c.extension)) << out.toStdString();
        EXPECT_EQ(QFileInfo(out).absolutePath(), QDir(temporaryDirectory()).absolutePath());
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(4).startsWith(c.magic));
        const QImage written(out);
        ASSERT_EQ(written.size(), QSize(200, 100));
        if (c.extension == u".png") {
            EXPECT_EQ(QColor(written.pixel(60, 50)), kPen);
            EXPECT_NEAR(editorColumnCover(written, 60), 8, 0.35);
        } else {
            const QColor seen(written.pixel(60, 50));
            EXPECT_NEAR(seen.red(), 0xFF, 6);
            EXPECT_NEAR(seen.green(), 0x52, 10);
        }
        EXPECT_EQ(QColor(written.pixel(150, 50)).red(), 255);  // beyond the stroke's end
        QFile::remove(out);
    }
}

TEST_F(ImageEditorStateTest, ConfirmingWithoutStrokesOrAfterBackWritesNothing) {
    const QString path = picture("a.png", "PNG");
    {
        auto state = opened(path);
        EXPECT_EQ(finishedWith(*state), path);
    }
    {
        // Drawn, undone: nothing left to burn in.
        auto state = opened(path);
        state->startStroke(QPointF(100, 200));
        state->commitStroke();
        EXPECT_TRUE(state->canUndo());
        state->undoStroke();
        EXPECT_FALSE(state->canUndo());
        EXPECT_EQ(finishedWith(*state), path);
    }
    {
        auto state = opened(path);
        QSignalSpy finished(state.get(), &ImageEditorPageState::finished);
        state->startStroke(QPointF(100, 200));
        state->back();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.first().first().toString(), QString());
    }
    // A file no codec reads stays loading: confirm does nothing, back leaves.
    const QString garbage = home.file("broken.png");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    ImageEditorPageState broken;
    QSignalSpy finished(&broken, &ImageEditorPageState::finished);
    broken.setImagePath(garbage);
    // The decoding has ended and its answer, posted back, has been handled.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(broken.loaded());
    broken.saveEditedImage();
    EXPECT_EQ(finished.count(), 0);
    broken.back();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(editedFiles().isEmpty()) << editedFiles().join(QLatin1Char(' ')).toStdString();
}

// Where a drag draws: only from a start inside the picture; points outside
// are skipped; a press that does not move is a one-point stroke.
TEST_F(ImageEditorStateTest, DragsDrawOnlyWhereThePictureIs) {
    auto state = opened(picture("b.png", "PNG"));
    EXPECT_EQ(state->imageRect(), QRectF(0, 100, 400, 200));
    EXPECT_EQ(ImageEditorPageState::imageRectFor(QSizeF(400, 400), QSize(100, 200)), QRectF(100, 0, 200, 400));
    EXPECT_FALSE(state->toImageFraction(QPointF(200, 99)));
    EXPECT_FALSE(state->toImageFraction(QPointF(400, 200)));  // the right edge is outside
    EXPECT_EQ(*state->toImageFraction(QPointF(100, 150)), QPointF(0.25, 0.25));

    state->startStroke(QPointF(200, 50));  // above the picture
    state->extendStroke(QPointF(200, 200));
    state->commitStroke();
    EXPECT_FALSE(state->canUndo());
    EXPECT_FALSE(state->canClear());

    state->startStroke(QPointF(100, 200));
    EXPECT_TRUE(state->canClear());          // a stroke in progress can be cleared
    EXPECT_FALSE(state->canUndo());          // but not undone
    state->extendStroke(QPointF(100, 350));  // outside: skipped
    state->extendStroke(QPointF(300, 200));
    state->commitStroke();
    ASSERT_EQ(state->finishedStrokes().size(), 1);
    EXPECT_EQ(state->finishedStrokes().first().points, (QList<QPointF>{{0.25, 0.5}, {0.75, 0.5}}));

    state->setPenColor(QColor(0x18, 0xFF, 0xFF));
    state->startStroke(QPointF(200, 150));
    state->commitStroke();
    ASSERT_EQ(state->finishedStrokes().size(), 2);
    EXPECT_EQ(state->finishedStrokes()[0].color, kPen);  // a later colour applies to later strokes
    EXPECT_EQ(state->finishedStrokes()[1].points.size(), 1);
    state->setPenWidth(40);
    EXPECT_EQ(state->penWidth(), ImageEditorPageState::kMaxPenWidth);
    state->clearStrokes();
    EXPECT_FALSE(state->canClear());
}

TEST(SendImageDialogStateTest, TheEditorOpensOnceAndOnlyADrawnCopyReplacesThePicture) {
    ui::SendImageDialogState dialog;
    dialog.setPictureFile("/p/a.png");
    EXPECT_TRUE(dialog.beginEdit());
    EXPECT_FALSE(dialog.beginEdit());  // a double click: still editing
    dialog.editFinished(QString());
    EXPECT_EQ(dialog.currentFile(), "/p/a.png");
    EXPECT_FALSE(dialog.editing());
    EXPECT_TRUE(dialog.beginEdit());
    dialog.editFinished("/tmp/chat_edit_1.png");
    EXPECT_EQ(dialog.currentFile(), "/tmp/chat_edit_1.png");
    dialog.setPictureFile("/p/other.png");  // the binding again: the edit is kept
    EXPECT_EQ(dialog.currentFile(), "/tmp/chat_edit_1.png");
}

TEST(ImageSendPreviewStateTest, PagingLocksWhileZoomedOrPinchedAndAnEditReplacesItsPicture) {
    ui::ImageSendPreviewState preview;
    preview.setPicturePaths({"/p/1.png", "/p/2.jpg", "/p/3.png"});
    QSignalSpy finished(&preview, &ui::ImageSendPreviewState::finished);
    QSignalSpy reset(&preview, &ui::ImageSendPreviewState::resetTransformation);
    EXPECT_EQ(preview.title(), "1 / 3");
    EXPECT_EQ(preview.sendText(), QStringLiteral("发送(3)"));
    EXPECT_TRUE(preview.swipeEnabled());

    struct Step {
        double scale;
        int pointersDown;  // net pointers put down in this step
        bool swipe;
    };
    const QList<Step> steps{{1.05, 0, true}, {1.06, 0, false},
                            {1.0, 0, true},  {1.0, 2, false},  // a pinch below the zoom limit still holds the page
                            {1.0, -1, true}, {1.0, -5, true}};
    for (const Step& s : steps) {
        preview.updateZoomed(s.scale);
        for (int i = 0; i < s.pointersDown; ++i) preview.pointerDown();
        for (int i = 0; i < -s.pointersDown; ++i) preview.pointerUp();
        EXPECT_EQ(preview.swipeEnabled(), s.swipe) << s.scale << " " << s.pointersDown;
    }
    EXPECT_EQ(preview.pointerCount(), 0);  // never below 0

    preview.updateZoomed(2.0);
    preview.onPageChanged(1);  // a thumbnail tap: the new page comes unzoomed
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(preview.zoomed());
    EXPECT_EQ(preview.title(), "2 / 3");
    EXPECT_EQ(preview.beginEdit(), "/p/2.jpg");
    EXPECT_EQ(preview.beginEdit(), QString());  // the editor is already open
    preview.editFinished("/tmp/chat_edit_5.jpg");
    EXPECT_EQ(preview.beginEdit(), "/tmp/chat_edit_5.jpg");
    preview.editFinished(QString());  // confirmed without drawing: unchanged
    preview.send();
    preview.back();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().first().toStringList(), (QStringList{"/p/1.png", "/tmp/chat_edit_5.jpg", "/p/3.png"}));

    ui::ImageSendPreviewState left;
    left.setPicturePaths({"/p/1.png", "/p/2.jpg"});
    QSignalSpy none(&left, &ui::ImageSendPreviewState::finished);
    left.back();
    ASSERT_EQ(none.count(), 1);
    EXPECT_TRUE(none.first().first().toStringList().isEmpty());
}

}  // namespace
}  // namespace qv::test
