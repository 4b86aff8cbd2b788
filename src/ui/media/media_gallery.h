#pragma once

#include <QObject>
#include <QVariantList>
#include <utility>

namespace qv::ui {

// A conversation's gallery items and the one to open on, handed from the
// chat to the viewer as one object: a list of a few thousand items read
// into a script value would be copied item by item on each hand-over.
class MediaGallery : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(int index READ index CONSTANT)

public:
    MediaGallery(QVariantList items, int index, QObject* parent = nullptr)
        : QObject(parent), items_(std::move(items)), index_(index) {}

    const QVariantList& items() const { return items_; }
    int count() const { return int(items_.size()); }
    int index() const { return index_; }

private:
    QVariantList items_;
    int index_ = 0;
};

}  // namespace qv::ui
