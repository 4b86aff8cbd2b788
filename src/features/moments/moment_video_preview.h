#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace qv {

class MediaPreviewPageState;
class VideoPlayer;

// The video of a post, played in the media preview page: the page state
// for one address, made when the address is given and started at once
// (autoplay). The state goes with this object. The player is made by the
// media backends of its engine's page services (none: the engine's own).
class MomentVideoPreview : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QObject* previewState READ previewState NOTIFY urlChanged)

public:
    explicit MomentVideoPreview(QObject* parent = nullptr);
    ~MomentVideoPreview() override;

    QString url() const { return url_; }
    // Only the first address counts: one preview plays one video.
    void setUrl(const QString& url);
    QObject* previewState() const;
    MediaPreviewPageState* state() const { return state_.get(); }

Q_SIGNALS:
    void urlChanged();
    void toastRequested(const QString& message, const QString& type);

private:
    QString url_;
    std::unique_ptr<MediaPreviewPageState> state_;
};

}  // namespace qv
