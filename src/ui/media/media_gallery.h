#pragma once

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <utility>

#include "media/video_playback.h"

namespace qv::ui {

// A conversation's gallery items and the one to open on, handed from the
// chat to the viewer as one object: a list of a few thousand items read
// into a script value would be copied item by item on each hand-over, and
// as plain records they are made and read without a map per item.
class MediaGallery : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(int index READ index CONSTANT)

public:
    MediaGallery(QList<GalleryMediaItem> items, int index, QObject* parent = nullptr)
        : QObject(parent), items_(std::move(items)), index_(index) {}

    const QList<GalleryMediaItem>& items() const { return items_; }
    int count() const { return int(items_.size()); }
    int index() const { return index_; }

private:
    QList<GalleryMediaItem> items_;
    int index_ = 0;
};

}  // namespace qv::ui
