/*
 * Creates and checks salted password hashes with OpenSSL. Hashing and verification both go through
 * derive, so equal password, salt and iteration count give equal bytes. Random or hashing failures
 * throw instead of returning a weak result.
 */
#include "password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace qv::server {
namespace {

constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray randomBytes(int count) {
    // The buffer starts uninitialized, so it must not be returned unless RAND_bytes reports 1.
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        throw std::runtime_error("the random generator failed");
    }
    return bytes;
}

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray secret = password.toUtf8();
    QByteArray out(kHashBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data())) != 1) {
        throw std::runtime_error("password hashing failed");
    }
    return out;
}

}  // namespace

PasswordHash hashPassword(const QString& password, int iterations) {
    PasswordHash result;
    result.salt = randomBytes(kSaltBytes);
    // Stored with the hash, so older records still verify after the count for new ones changes.
    result.iterations = iterations;
    result.hash = derive(password, result.salt, iterations);
    return result;
}

bool verifyPassword(const QString& password, const PasswordHash& stored) {
    // The length check also protects the comparison below, which reads exactly 32 bytes.
    if (stored.iterations <= 0 || stored.hash.size() != kHashBytes) {
        return false;
    }
    const QByteArray candidate = derive(password, stored.salt, stored.iterations);
    // Takes the same time wherever the bytes differ, unlike memcmp.
    return CRYPTO_memcmp(candidate.constData(), stored.hash.constData(), kHashBytes) == 0;
}

QString randomHex(int bytes) { return QString::fromLatin1(randomBytes(bytes).toHex()); }

}  // namespace qv::server
