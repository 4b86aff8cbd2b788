#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

#include <openssl/evp.h>
#include <qcoro/qcorotask.h>

#include "media/media_downloader.h"

namespace qv::test {

// An enciphered media container as the server makes them: "QMB1", one
// byte, the key id's length and text, the nonce, ciphertext, tag.
inline QByteArray makeMediaBlob(const QByteArray& key, const QString& keyId, const QByteArray& aad,
                                const QByteArray& plain, const QByteArray& nonce = QByteArray("0123456789ab")) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                       reinterpret_cast<const unsigned char*>(nonce.constData()));
    int len = 0;
    EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.constData()),
                      static_cast<int>(aad.size()));
    QByteArray cipher(plain.size() + 16, '\0');
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(cipher.data()), &len,
                      reinterpret_cast<const unsigned char*>(plain.constData()), static_cast<int>(plain.size()));
    int total = len;
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(cipher.data()) + total, &len);
    total += len;
    cipher.resize(total);
    QByteArray tag(16, '\0');
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    const QByteArray id = keyId.toLatin1();
    QByteArray blob("QMB1");
    blob.append('\x01');
    blob.append(static_cast<char>(id.size()));
    blob.append(id);
    blob.append(nonce);
    blob.append(cipher);
    blob.append(tag);
    return blob;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(bytes);
    }
}

// A raw 4:2:0 clip the engine reads without any encoder: the upper half
// of every frame in one colour, the lower half in another (Y, Cb, Cr).
struct YuvColour {
    unsigned char y, cb, cr;
};
inline QByteArray makeTwoColourClip(int width, int height, int frames, YuvColour upper, YuvColour lower) {
    QByteArray clip = QStringLiteral("YUV4MPEG2 W%1 H%2 F25:1 Ip A1:1 C420jpeg\n").arg(width).arg(height).toLatin1();
    const auto plane = [](int w, int h, unsigned char top, unsigned char bottom) {
        return QByteArray(w * (h / 2), static_cast<char>(top)) + QByteArray(w * (h - h / 2), static_cast<char>(bottom));
    };
    for (int i = 0; i < frames; ++i) {
        clip += "FRAME\n";
        clip += plane(width, height, upper.y, lower.y);
        clip += plane(width / 2, height / 2, upper.cb, lower.cb);
        clip += plane(width / 2, height / 2, upper.cr, lower.cr);
    }
    return clip;
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The key store of a test's downloader: one key, under keyId.
inline QCoro::Task<std::optional<QByteArray>> testMediaKey(QString asked, QString keyId, QByteArray key) {
    co_return asked == keyId ? std::optional<QByteArray>(key) : std::nullopt;
}

// Options of a downloader that keeps its files in folder and deciphers with
// one key, known under keyId.
inline MediaDownloader::Options decipheringDownloads(const QString& folder, const QByteArray& key,
                                                     const QString& keyId = QStringLiteral("k1")) {
    MediaDownloader::Options options;
    options.cacheDirectory = folder;
    options.keyFor = [key, keyId](QString id) { return testMediaKey(std::move(id), keyId, key); };
    return options;
}

}  // namespace qv::test
