#include "ui/composer/send_image_dialog_state.h"

namespace qv::ui {

void SendImageDialogState::setPictureFile(const QString& path) {
    if (!currentFile_.isEmpty() || path.isEmpty()) {
        return;
    }
    currentFile_ = path;
    Q_EMIT changed();
}

bool SendImageDialogState::beginEdit() {
    if (editing_ || currentFile_.isEmpty()) {
        return false;
    }
    editing_ = true;
    Q_EMIT changed();
    return true;
}

void SendImageDialogState::editFinished(const QString& path) {
    if (!editing_) {
        return;
    }
    editing_ = false;
    if (!path.isEmpty()) {
        currentFile_ = path;
    }
    Q_EMIT changed();
}

}  // namespace qv::ui
