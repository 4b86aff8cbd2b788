/*
 * Keeps the state of a pager over picked pictures until they are sent or dropped. Gesture calls
 * update the zoom flag and the pointer count, and one changed signal covers all properties. An
 * edit spans two calls, beginEdit and editFinished, with editing_ holding the page in between.
 */
#include "ui/composer/image_send_preview_state.h"

#include <algorithm>

namespace qv::ui {

void ImageSendPreviewState::setPicturePaths(const QStringList& paths) {
    if (!paths_.isEmpty() || paths.isEmpty()) {
        return;
    }
    paths_ = paths;
    Q_EMIT changed();
}

QString ImageSendPreviewState::title() const {
    return QString::number(pageIndex_ + 1) + QStringLiteral(" / ") + QString::number(paths_.size());
}

QString ImageSendPreviewState::sendText() const {
    return QStringLiteral("发送(") + QString::number(paths_.size()) + QLatin1Char(')');
}

void ImageSendPreviewState::updateZoomed(double scale) {
    const bool zoomed = scale > kZoomedScale;
    if (zoomed == zoomed_) {
        return;
    }
    zoomed_ = zoomed;
    Q_EMIT changed();
}

void ImageSendPreviewState::pointerDown() {
    pointerCount_ = std::clamp(pointerCount_ + 1, 0, 99);
    Q_EMIT changed();
}

void ImageSendPreviewState::pointerUp() {
    // The lower bound absorbs an unmatched release: a count of -1 would make the next two pointers
    // count as one.
    pointerCount_ = std::clamp(pointerCount_ - 1, 0, 99);
    Q_EMIT changed();
}

void ImageSendPreviewState::onPageChanged(int index) {
    if (index < 0 || index >= paths_.size()) {
        return;
    }
    Q_EMIT resetTransformation();
    pageIndex_ = index;
    zoomed_ = false;
    Q_EMIT changed();
}

QString ImageSendPreviewState::beginEdit() {
    if (editing_ >= 0 || paths_.isEmpty()) {
        return {};
    }
    // Kept apart from pageIndex_, so paging during the edit cannot redirect the answer to another
    // picture.
    editing_ = pageIndex_;
    return paths_.at(pageIndex_);
}

void ImageSendPreviewState::editFinished(const QString& path) {
    // Cleared for an empty answer too, otherwise beginEdit would refuse every later edit.
    const int at = std::exchange(editing_, -1);
    if (at < 0 || path.isEmpty() || at >= paths_.size()) {
        return;
    }
    paths_[at] = path;
    Q_EMIT changed();
}

void ImageSendPreviewState::send() {
    if (done_) {
        return;
    }
    done_ = true;
    Q_EMIT finished(paths_);
}

void ImageSendPreviewState::back() {
    if (done_) {
        return;
    }
    done_ = true;
    Q_EMIT finished({});
}

}  // namespace qv::ui
