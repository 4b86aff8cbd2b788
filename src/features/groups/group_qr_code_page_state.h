#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace qv {

// The group QR code page: asks the server for the enciphered id of the
// group and builds the invite link the code carries (the client's fixed
// web origin, "/invitegroup?=", the id, nothing after it).
class GroupQrCodePageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString inviteLink READ inviteLink NOTIFY changed)

public:
    explicit GroupQrCodePageState(QObject* parent = nullptr);
    ~GroupQrCodePageState() override;

    // webOrigin empty: the origin of the built-in default API address.
    void start(const QString& conversationId, const QString& webOrigin = {});
    bool isLoading() const { return isLoading_; }
    QString errorText() const { return errorText_; }
    QString qrGroupId() const { return qrGroupId_; }
    QString inviteLink() const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> loadQrCode(QString conversationId);

    QString origin_;
    QString qrGroupId_;
    QString errorText_;
    bool isLoading_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// scheme://host[:port] of a URL.
QString webOriginOf(const QString& url);

}  // namespace qv
