#include "media/video_thumbnailer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrent>
#include <clocale>
#include <stdexcept>

#include <mpv/client.h>
#include <qcoro/qcorofuture.h>

#include "media/mpv_library.h"

namespace qv {
namespace {

// One engine run on the calling (worker) thread: the file opened with the
// picture going to the engine's image writer, one frame, then the end of
// the file. Whether the frame file exists in outDir.
bool thumbnailerGrabFrame(const QString& videoPath, const QString& outDir, int maxWidth, int maxHeight, int quality,
                          qint64 boundMs) {
    const MpvApi& api = mpv();
    mpv_handle* h = api.create();
    if (!h) {
        return false;
    }
    const auto set = [&](const char* name, const QByteArray& value) {
        api.set_option_string(h, name, value.constData());
    };
    set("vo", "image");
    set("vo-image-format", "jpg");
    set("vo-image-jpeg-quality", QByteArray::number(quality));
    set("vo-image-outdir", QFile::encodeName(outDir));
    set("frames", "1");
    set("audio", "no");
    set("sub", "no");
    set("terminal", "no");
    set("config", "no");
    set("idle", "yes");
    set("ytdl", "no");
    set("load-scripts", "no");
    set("load-unsafe-playlists", "no");
    set("hwdec", "no");
    // Fitted inside the bounds, aspect kept, and never enlarged.
    set("vf", QStringLiteral("lavfi=[scale=w=min(%1\\,iw):h=min(%2\\,ih):force_original_aspect_ratio=decrease]")
                  .arg(maxWidth)
                  .arg(maxHeight)
                  .toUtf8());
    bool ended = false;
    if (api.initialize(h) >= 0) {
        const QByteArray file = QFile::encodeName(videoPath);
        const char* load[] = {"loadfile", file.constData(), nullptr};
        if (api.command(h, load) >= 0) {
            const QDeadlineTimer deadline(boundMs);
            while (!ended && !deadline.hasExpired()) {
                const double wait = std::max<qint64>(1, deadline.remainingTime()) / 1000.0;
                const mpv_event* event = api.wait_event(h, wait);
                ended = event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN;
            }
        }
    }
    api.terminate_destroy(h);
    return ended && QFileInfo::exists(QDir(outDir).filePath(QStringLiteral("00000001.jpg")));
}

}  // namespace

QCoro::Task<bool> saveVideoThumbnail(QString videoPath, QString targetPath, int maxWidth, int maxHeight, int quality,
                                     qint64 boundMs) {
    if (!mpvLibrary().error.isEmpty()) {
        throw std::runtime_error(("the media engine could not be loaded: " + mpvLibrary().error).toStdString());
    }
    // libmpv refuses to start under a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");
    const QFileInfo target(targetPath);
    // The engine names its files itself: it writes into a private folder
    // beside the target, and the frame is moved from there.
    auto work = std::make_shared<QTemporaryDir>(target.absolutePath() + QStringLiteral("/.thumb_XXXXXX"));
    if (!work->isValid()) {
        co_return false;
    }
    const QString outDir = work->path();
    auto job = [videoPath, outDir, maxWidth, maxHeight, quality, boundMs] {
        return thumbnailerGrabFrame(videoPath, outDir, maxWidth, maxHeight, quality, boundMs);
    };
    QFuture<bool> future = QtConcurrent::run(std::move(job));
    const bool grabbed = co_await future;
    if (!grabbed) {
        co_return false;
    }
    QFile::remove(targetPath);
    const bool moved = QFile::rename(QDir(outDir).filePath(QStringLiteral("00000001.jpg")), targetPath);
    co_return moved;
}

QCoro::Task<std::optional<QString>> createVideoThumbnail(QString videoPath, QString targetPath) {
    auto saving = saveVideoThumbnail(videoPath, targetPath);
    const bool written = co_await std::move(saving);
    if (written && QFileInfo::exists(targetPath)) {
        co_return targetPath;
    }
    co_return std::nullopt;
}

}  // namespace qv
