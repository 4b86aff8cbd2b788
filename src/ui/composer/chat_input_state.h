#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "ui/kit/page_services.h"

namespace qv {
class ChatOutbox;
}

namespace qv::ui {

// What a clipboard held at a paste, in the order it is looked for.
enum class DesktopPastePayload { files, imageBytes, text };
QString desktopPastePayloadText(DesktopPastePayload payload);  // "DesktopPastePayload.files" ...
DesktopPastePayload chooseDesktopPastePayload(const QStringList& files, const std::optional<QByteArray>& image);

// Where the input's texts, stickers and dice go instead of its outbox: the
// send roads of the page's controller. Each answers whether it left.
class ChatSendTarget {
public:
    virtual ~ChatSendTarget() = default;
    virtual bool sendText(const QString& text) = 0;
    virtual bool sendSticker(const QVariantMap& sticker) = 0;
    virtual bool sendDice() = 0;
};

// The input side of one chat page: what typing, sending, mentions, emoji,
// stickers, dice, pasting and dropping do. Sends go through the
// conversation's ChatOutbox; the page sets it together with the
// conversation and wires the signals below.
//
// Inputs (set by the page): conversation (the open map, "type" 1 = group),
// conversationId ("" when unknown: no draft is written), myUserId,
// inputBlockedByMute (a muted member of a group), recordingActive (a voice
// recording runs).
// State: emojiPanelOpen, isDraggingFiles, replyTarget (the quoted message
// map, or null), recordingGeneration (counts cancelled recordings).
//
// The text operations do not touch the field: each answers the field's new
// {text, cursor} (an empty map when nothing changes), which the view applies.
// Signals the page connects:
//   clearInputRequested   a text was sent: empty the field
//   focusInputRequested   give the field the focus
//   textInsertRequested   pasted text to put at the field's selection
//   mentionAdded(userId)  a mention went into the input: the controller
//                         closes its mention picker state
//   filesSendRequested    dropped or pasted files for the send dialogs
//   pastedImageSendRequested  a pasted picture's bytes
//   stopRecordingRequested    stop (and discard) the running recording
//   sent                  a text, sticker or dice left: the list goes to
//                         its newest end
//
// Sending files and pictures is not available yet (fileSendingAvailable
// false): the file and picture buttons, a pasted file or picture and a drop
// say so with a toast instead of doing nothing.
class ChatInputState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap conversation READ conversation WRITE setConversation NOTIFY conversationChanged)
    Q_PROPERTY(QString conversationId READ conversationId WRITE setConversationId NOTIFY conversationChanged)
    Q_PROPERTY(QString myUserId READ myUserId WRITE setMyUserId NOTIFY conversationChanged)
    Q_PROPERTY(bool isGroup READ isGroup NOTIFY conversationChanged)
    Q_PROPERTY(bool inputBlockedByMute MEMBER inputBlockedByMute_ NOTIFY inputBlockedByMuteChanged)
    Q_PROPERTY(bool emojiPanelOpen READ emojiPanelOpen NOTIFY emojiPanelOpenChanged)
    Q_PROPERTY(bool isDraggingFiles READ isDraggingFiles NOTIFY isDraggingFilesChanged)
    Q_PROPERTY(QVariant replyTarget READ replyTarget NOTIFY replyTargetChanged)
    Q_PROPERTY(bool recordingActive READ recordingActive WRITE setRecordingActive NOTIFY recordingChanged)
    Q_PROPERTY(int recordingGeneration READ recordingGeneration NOTIFY recordingChanged)
    Q_PROPERTY(int recordingSeconds READ recordingSeconds WRITE setRecordingSeconds NOTIFY recordingChanged)
    Q_PROPERTY(bool fileSendingAvailable MEMBER fileSendingAvailable_ NOTIFY fileSendingAvailableChanged)

public:
    static constexpr const char* kFilesUnavailable = "暂不支持发送文件";
    static constexpr const char* kMediaUnavailable = "暂不支持发送图片和视频";

    explicit ChatInputState(QObject* parent = nullptr);
    // services: where the clipboard is read; none: the services of the
    // engine that made the state, else the desktop's own clipboard.
    explicit ChatInputState(PageServices* services, QObject* parent = nullptr);
    ~ChatInputState() override;

    // The send road of the conversation, which holds the quote and the
    // mentions of the next text. Its refusals show as toasts unless its
    // owner shows them already (showToasts false).
    void setOutbox(ChatOutbox* outbox, bool showToasts = true);
    // The page's send target; when set, Enter's text, a sticker and a dice
    // go there (answering whether they left) instead of to the outbox.
    void setSendTarget(std::shared_ptr<ChatSendTarget> target) { sendTarget_ = std::move(target); }

    QVariantMap conversation() const { return conversation_; }
    void setConversation(const QVariantMap& conversation);
    QString conversationId() const { return conversationId_; }
    void setConversationId(const QString& id);
    QString myUserId() const { return myUserId_; }
    void setMyUserId(const QString& id);
    bool isGroup() const;
    bool emojiPanelOpen() const { return emojiPanelOpen_; }
    bool isDraggingFiles() const { return isDraggingFiles_; }
    QVariant replyTarget() const;
    bool recordingActive() const { return recordingActive_; }
    void setRecordingActive(bool active);
    int recordingGeneration() const { return recordingGeneration_; }
    int recordingSeconds() const { return recordingSeconds_; }
    void setRecordingSeconds(int seconds);

    // Enter in the field: nothing during a composition or for a blank text;
    // over 5000 UTF-16 units the warning toast and the text stays; otherwise
    // the outbox's text road. Then the emoji panel closes and the draft is
    // cleared, also when the road refused the text (the field keeps it, so
    // leaving the page saves it again). Answers whether it was sent.
    Q_INVOKABLE bool sendInputText(const QString& text, bool composing);

    Q_INVOKABLE void toggleEmojiPanel();
    Q_INVOKABLE void closeEmojiPanel();
    // A tap on the field, or the field gaining focus: a running recording
    // is cancelled and the emoji panel closes.
    Q_INVOKABLE void fieldTapped();

    Q_INVOKABLE void setReplyTarget(const QVariantMap& message);
    Q_INVOKABLE void cancelReply();

    // The inserted text replaces the selection [start, end); with a
    // negative end of the selection it goes to the end. The cursor follows it.
    Q_INVOKABLE static QVariantMap insertAtCursor(const QString& text, int selectionStart, int selectionEnd,
                                                  const QString& inserted);
    // A member chosen in the picker: the "@" at mentionAt and the query up
    // to the cursor become "@" + name + " "; the text after the cursor stays.
    Q_INVOKABLE QVariantMap completeMention(const QString& userId, const QString& name, const QString& text,
                                            int mentionAt, int cursor);
    // A sender's avatar in a group: "@name " at the selection (a blank
    // first after a word). Not for the user, nor while muted.
    Q_INVOKABLE QVariantMap mentionUserFromAvatar(const QString& userId, const QString& name, const QString& text,
                                                  int selectionStart, int selectionEnd);

    Q_INVOKABLE bool sendSticker(const QVariantMap& sticker);
    Q_INVOKABLE bool sendDice();

    // The toolbar's file and picture buttons.
    Q_INVOKABLE void pickFile();
    Q_INVOKABLE void pickMedia();

    // Ctrl+V / Meta+V: files, else a picture, else text.
    Q_INVOKABLE void paste();
    QCoro::Task<DesktopPastePayload> handlePaste();

    Q_INVOKABLE void dragEntered();
    Q_INVOKABLE void dragExited();
    // The dropped URLs; local files among them go to the send dialogs.
    Q_INVOKABLE void filesDropped(const QVariantList& urls);

    // Hold to talk: the press asks for a recording (not while muted; the
    // emoji panel closes), the release over the button for its send. A
    // cancel (the release elsewhere, a tap on the field) discards it, also
    // while its start is still pending.
    Q_INVOKABLE void startVoiceRecording();
    Q_INVOKABLE void finishVoiceRecording();
    Q_INVOKABLE void cancelVoiceRecording();

Q_SIGNALS:
    void conversationChanged();
    void inputBlockedByMuteChanged();
    void emojiPanelOpenChanged();
    void isDraggingFilesChanged();
    void replyTargetChanged();
    void recordingChanged();
    void clearInputRequested();
    void focusInputRequested();
    void textInsertRequested(const QString& text);
    void mentionAdded(const QString& userId);
    void filesSendRequested(const QStringList& paths);
    void pastedImageSendRequested(const QByteArray& bytes);
    void stopRecordingRequested();
    void voiceRecordStartRequested();
    void voiceRecordFinishRequested();
    void sent();
    void fileSendingAvailableChanged();
    void filePickRequested();
    void mediaPickRequested();

private:
    void setEmojiPanelOpen(bool open);
    void setDragging(bool dragging);
    void sendFiles(const QStringList& paths);
    void sendPicture(const QByteArray& bytes);

    QPointer<ChatOutbox> outbox_;
    std::shared_ptr<ChatSendTarget> sendTarget_;
    QMetaObject::Connection toasts_;
    QMetaObject::Connection replyWatch_;
    QPointer<PageServices> services_;
    QVariantMap conversation_;
    QString conversationId_;
    QString myUserId_;
    bool inputBlockedByMute_ = false;
    bool emojiPanelOpen_ = false;
    bool isDraggingFiles_ = false;
    bool recordingActive_ = false;
    int recordingGeneration_ = 0;
    int recordingSeconds_ = 0;
    bool recordingRequested_ = false;
    bool fileSendingAvailable_ = false;
};

}  // namespace qv::ui
