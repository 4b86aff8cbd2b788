#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "ui/composer/chat_input_state.h"

namespace qv {
class ChatOutbox;
}

namespace qv::ui {

// The chat input bar's behaviour: Enter sends, Shift+Enter and an input
// method's running composition leave the key to the field; the input area's
// height follows the resize strip within 80..400; the voice-call button is
// offered only in one-to-one chats. Sending goes through the conversation's
// outbox, whose refusals show as toasts and keep the typed text.
class ChatInputBarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double inputHeight READ inputHeight NOTIFY inputHeightChanged)
    Q_PROPERTY(bool isGroup READ isGroup WRITE setIsGroup NOTIFY conversationKindChanged)
    Q_PROPERTY(bool isOfficialAccount READ isOfficialAccount WRITE setIsOfficialAccount NOTIFY conversationKindChanged)
    Q_PROPERTY(bool showVoiceCall READ showVoiceCall NOTIFY conversationKindChanged)
    // The chat page's input side; when set, Enter sends through it (its
    // checks, the emoji panel and the draft) instead of the bare outbox.
    Q_PROPERTY(qv::ui::ChatInputState* inputState READ inputState WRITE setInputState NOTIFY inputStateChanged)

public:
    static constexpr double kInitialHeight = 120;
    static constexpr double kMinHeight = 80;
    static constexpr double kMaxHeight = 400;

    explicit ChatInputBarState(QObject* parent = nullptr);

    void setOutbox(ChatOutbox* outbox);
    ChatInputState* inputState() const { return inputState_; }
    void setInputState(ChatInputState* state);

    double inputHeight() const { return inputHeight_; }
    bool isGroup() const { return isGroup_; }
    void setIsGroup(bool group);
    bool isOfficialAccount() const { return isOfficialAccount_; }
    void setIsOfficialAccount(bool official);
    bool showVoiceCall() const { return !isGroup_ && !isOfficialAccount_; }

    // Answers whether the key is handled (the field then gets no line
    // break). The main Enter key and the keypad's send alike.
    Q_INVOKABLE bool handleEnterKey(int key, bool shiftHeld, bool composing, const QString& text);
    // A vertical drag of the strip; dragging up makes the input taller.
    Q_INVOKABLE void resizeInput(double dragDeltaY);
    Q_INVOKABLE void startVoiceCall();

Q_SIGNALS:
    void inputHeightChanged();
    void inputStateChanged();
    void conversationKindChanged();
    void clearInputRequested();
    void startCallRequested(int callType);

private:
    void sendInputText(const QString& text);

    QPointer<ChatOutbox> outbox_;
    QPointer<ChatInputState> inputState_;
    QMetaObject::Connection toasts_;
    double inputHeight_ = kInitialHeight;
    bool isGroup_ = false;
    bool isOfficialAccount_ = false;
};

}  // namespace qv::ui
