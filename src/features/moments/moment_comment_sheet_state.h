#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "features/moments/moment_service.h"

namespace qv {

// The comment input of one post: a text, optionally one picture, or a
// sticker alone. Sending uploads the picture first; a sheet dismissed
// during that upload sends nothing. The content is handed over with
// `submitted`; the page shows and sends it.
class MomentCommentSheetState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString pickedImage READ pickedImage WRITE setPickedImage NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)

public:
    static constexpr int kMaxLength = 500;

    explicit MomentCommentSheetState(QObject* parent = nullptr, MomentService* service = nullptr);

    QString pickedImage() const { return pickedImage_; }
    void setPickedImage(const QString& path);
    bool sending() const { return sending_; }

    Q_INVOKABLE void send(const QString& text);
    // The gallery picker for the comment's one picture.
    Q_INVOKABLE void pickImage();
    QCoro::Task<void> pickImageTask();
    Q_INVOKABLE void sendSticker(const QVariantMap& sticker);
    // The address a chosen sticker is sent as: "original_url", else "url";
    // empty when it has neither (the panel then stays as it is).
    Q_INVOKABLE static QString stickerUrl(const QVariantMap& sticker);
    // An emoji put in at the selection's base (where a selected range was
    // begun; the end of the text without one), the selected text kept:
    // {"text", "cursor"} with the cursor right after the emoji.
    Q_INVOKABLE static QVariantMap insertEmoji(const QString& text, int selectionBase, const QString& emoji);
    // The sheet went away without sending.
    Q_INVOKABLE void dismiss() { dismissed_ = true; }
    // "评论 <author>..." or "回复 <name>...".
    Q_INVOKABLE static QString hint(const QString& authorName, const QString& replyToUserDisplayName);

    QCoro::Task<void> sendTask(QString text);

Q_SIGNALS:
    void changed();
    // The content to show and send; the sheet closes.
    void submitted(const QString& content);
    void toastRequested(const QString& message, const QString& type);

private:
    MomentService& service_;
    QString pickedImage_;
    bool sending_ = false;
    bool dismissed_ = false;
};

}  // namespace qv
