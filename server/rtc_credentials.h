#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace qv::server {

// The credential a member needs to enter a real-time room: the application
// id this server stands for and a signature bound to the user and the room.
// The call and meeting routes hand them out; the room relay checks them.
class RtcCredentials {
public:
    static constexpr quint32 kSdkAppId = 1400700000;

    struct Issued {
        quint32 sdkAppId = 0;
        QString userSig;
    };

    // A fresh secret per server run unless one is given (tests that restart
    // the server keep theirs).
    explicit RtcCredentials(QByteArray secret = {});

    Issued issue(const QString& userId, quint32 roomId) const;
    bool verify(quint32 sdkAppId, const QString& userId, quint32 roomId, const QString& userSig) const;

private:
    QByteArray secret_;
};

}  // namespace qv::server
