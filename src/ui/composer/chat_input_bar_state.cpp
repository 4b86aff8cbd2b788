/*
 * Turns what the input bar's controls report into sends, a clamped height and a call request. A
 * non-blank text goes to the input state if one is set, else straight to the outbox, and the field
 * is asked to clear only once that road reports the text as sent. Both roads are held weakly, so
 * each is checked before use.
 */
#include "ui/composer/chat_input_bar_state.h"

#include <algorithm>

#include "im/content/chat_outbox.h"
#include "ui/composer/chat_input_state.h"
#include "ui/kit/app_toast.h"

namespace qv::ui {
namespace {

AppToast::Type toastType(const QString& type) {
    if (type == QLatin1String("warning")) return AppToast::Warning;
    if (type == QLatin1String("error")) return AppToast::Error;
    if (type == QLatin1String("success")) return AppToast::Success;
    return AppToast::Info;
}

}  // namespace

ChatInputBarState::ChatInputBarState(QObject* parent) : QObject(parent) {}

void ChatInputBarState::setOutbox(ChatOutbox* outbox) {
    // Dropping the old connection first keeps a replaced outbox from showing toasts here, and
    // setting the same outbox twice from showing each toast twice.
    QObject::disconnect(toasts_);
    outbox_ = outbox;
    if (outbox) {
        toasts_ = connect(outbox, &ChatOutbox::toastRequested, this, [](const QString& message, const QString& type) {
            AppToast::instance().show(message, toastType(type));
        });
    }
}

void ChatInputBarState::setInputState(ChatInputState* state) {
    if (state == inputState_) return;
    inputState_ = state;
    Q_EMIT inputStateChanged();
}

void ChatInputBarState::setIsGroup(bool group) {
    if (isGroup_ == group) return;
    isGroup_ = group;
    Q_EMIT conversationKindChanged();
}

void ChatInputBarState::setIsOfficialAccount(bool official) {
    if (isOfficialAccount_ == official) return;
    isOfficialAccount_ = official;
    Q_EMIT conversationKindChanged();
}

bool ChatInputBarState::handleEnterKey(int key, bool shiftHeld, bool composing, const QString& text) {
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || shiftHeld || composing) {
        return false;
    }
    // A text over the limit still goes to the send action, which says why
    // it is refused instead of swallowing the key silently.
    if (!text.trimmed().isEmpty()) {
        sendInputText(text);
    }
    return true;
}

void ChatInputBarState::sendInputText(const QString& text) {
    if (inputState_) {
        // False stands for composing: handleEnterKey has already turned away a running
        // composition.
        if (inputState_->sendInputText(text, false)) Q_EMIT clearInputRequested();
        return;
    }
    if (!outbox_) return;
    if (outbox_->sendInputText(text, false) == ChatOutbox::SendOutcome::sent) {
        Q_EMIT clearInputRequested();
    }
}

void ChatInputBarState::resizeInput(double dragDeltaY) {
    // Dragging down is positive, so it shrinks the input: from 120, a delta of -30 gives 150,
    // while +100 gives 20 and is raised to 80. At a bound, further dragging yields the same value
    // and no signal.
    const double next = std::clamp(inputHeight_ - dragDeltaY, kMinHeight, kMaxHeight);
    if (next == inputHeight_) return;
    inputHeight_ = next;
    Q_EMIT inputHeightChanged();
}

void ChatInputBarState::startVoiceCall() {
    if (showVoiceCall()) Q_EMIT startCallRequested(0);
}

}  // namespace qv::ui
