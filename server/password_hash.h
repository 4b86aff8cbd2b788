#pragma once

#include <QByteArray>
#include <QString>

namespace qv::server {

// Salted PBKDF2-HMAC-SHA256 password hashes.
struct PasswordHash {
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
};

PasswordHash hashPassword(const QString& password, int iterations);
bool verifyPassword(const QString& password, const PasswordHash& stored);

// Random bytes from the system's generator, as lowercase hex.
QString randomHex(int bytes);

}  // namespace qv::server
