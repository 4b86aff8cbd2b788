/*
 * Signs a user and room pair with a keyed hash and checks such signatures by computing them again.
 * Nothing is stored per credential, so one stays valid as long as the secret does.
 */
#include "rtc_credentials.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace qv::server {

RtcCredentials::RtcCredentials(QByteArray secret) : secret_(std::move(secret)) {
    // Without a given secret, 32 random bytes are drawn, and signatures issued under another
    // secret no longer verify.
    if (secret_.isEmpty()) {
        secret_.resize(32);
        for (char& c : secret_) {
            c = static_cast<char>(QRandomGenerator::system()->bounded(256));
        }
    }
}

RtcCredentials::Issued RtcCredentials::issue(const QString& userId, quint32 roomId) const {
    // The line breaks keep the fields apart: user 1 in room 23 and user 12 in room 3 would
    // otherwise sign the same text.
    const QByteArray message =
        QByteArray::number(kSdkAppId) + '\n' + userId.toUtf8() + '\n' + QByteArray::number(roomId);
    return {kSdkAppId, QString::fromLatin1(
                           QMessageAuthenticationCode::hash(message, secret_, QCryptographicHash::Sha256).toBase64())};
}

bool RtcCredentials::verify(quint32 sdkAppId, const QString& userId, quint32 roomId, const QString& userSig) const {
    if (sdkAppId != kSdkAppId || userSig.isEmpty()) {
        return false;
    }
    const QByteArray expected = issue(userId, roomId).userSig.toLatin1();
    const QByteArray given = userSig.toLatin1();
    // Constant time: the comparison must not tell how much of a guess was right.
    if (expected.size() != given.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // A differing byte leaves a bit set in diff for good, so it ends at 0 only if all bytes
        // match.
        diff |= static_cast<unsigned char>(expected[i] ^ given[i]);
    }
    return diff == 0;
}

}  // namespace qv::server
