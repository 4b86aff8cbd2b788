/*
 * Deciphers a media container on disk into a plain file with AES-256-GCM. decryptMediaFile parses
 * the header, asks the lookup for the key, cuts the tag off the end of the file and hands the
 * ciphertext to a worker thread. The worker makes one full pass per associated-data prefix until
 * the tag matches. GCM yields plaintext before the tag can be checked, so output collects in a
 * part file and is renamed to the target only after a pass has succeeded. MediaAuthError alone
 * leads on to the next prefix; other errors end the job.
 */
#include "media/encrypted_blob.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <memory>

#include <openssl/evp.h>

#include "core/logging/im_logger.h"
#include "media/media_key_service.h"

namespace qv {
namespace {

constexpr qint64 kBlobNonceSize = 12;
constexpr qint64 kBlobTagSize = 16;
// Ciphertext passes through memory in pieces of this size, so memory use does not grow with the
// file: 600 KiB is read as 256, 256 and 88 KiB.
constexpr qint64 kBlobChunkSize = 256 * 1024;
constexpr int kBlobKeySize = 32;

// The char is cast to unsigned before the comparison because plain char may be signed, and a byte
// such as 0xE9 would then be negative and pass as ASCII. With bytes above 127 refused, the Latin-1
// conversion is exact.
QString blobAscii(const QByteArray& bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) > 127) {
            throw MediaBlobError("container header is not ASCII");
        }
    }
    return QString::fromLatin1(bytes);
}

QString blobFileError(const QFile& f, const char* what) {
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), f.fileName(), f.errorString());
}

struct BlobCipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// One attempt under one associated-data prefix: the plaintext goes to the
// part file, which is deleted again on any failure.
void blobDecryptAttempt(const QString& containerPath, const EncryptedBlobHeader& header, qint64 tagStart,
                        const QByteArray& tag, const QByteArray& key, const QByteArray& aad, const QString& partPath) {
    // Each attempt starts from nothing: a part file left by an interrupted run or by the previous
    // prefix must not mix with this output.
    QFile::remove(partPath);
    QFile part(partPath);
    try {
        if (!part.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            throw std::runtime_error(blobFileError(part, "cannot create").toStdString());
        }
        QFile in(containerPath);
        // The ciphertext begins right after the nonce, at headerLength.
        if (!in.open(QIODevice::ReadOnly) || !in.seek(header.headerLength)) {
            throw std::runtime_error(blobFileError(in, "cannot read").toStdString());
        }
        std::unique_ptr<EVP_CIPHER_CTX, BlobCipherFree> ctx(EVP_CIPHER_CTX_new());
        // The order matters: choose the cipher, set the nonce length, then supply key and nonce.
        // The last call reads as many nonce bytes as the length set before it.
        if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kBlobNonceSize, nullptr) != 1 ||
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                               reinterpret_cast<const unsigned char*>(header.nonce.constData())) != 1) {
            throw MediaBlobError("AES-GCM set-up failed");
        }
        int outLen = 0;
        // A null output buffer tells OpenSSL that these bytes are associated data: they are
        // authenticated but yield no plaintext. They must go in before the first ciphertext byte.
        if (!aad.isEmpty() &&
            EVP_DecryptUpdate(ctx.get(), nullptr, &outLen, reinterpret_cast<const unsigned char*>(aad.constData()),
                              static_cast<int>(aad.size())) != 1) {
            throw MediaBlobError("AES-GCM associated data refused");
        }
        QByteArray out(kBlobChunkSize + 16, Qt::Uninitialized);
        // Only the bytes between header and tag are ciphertext. With headerLength 26 and a
        // 142-byte file, tagStart is 126 and 100 bytes remain to be read. Zero is allowed: the
        // loop is skipped and the tag alone is checked.
        qint64 remaining = tagStart - header.headerLength;
        while (remaining > 0) {
            const QByteArray chunk = in.read(std::min(remaining, kBlobChunkSize));
            // An empty read while bytes are still due means a read error or a file that shrank
            // after its size was taken. Without this check the loop would never end, as remaining
            // would stay the same.
            if (chunk.isEmpty()) {
                throw std::runtime_error(blobFileError(in, "short read of").toStdString());
            }
            remaining -= chunk.size();
            if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen,
                                  reinterpret_cast<const unsigned char*>(chunk.constData()),
                                  static_cast<int>(chunk.size())) != 1) {
                throw MediaBlobError("AES-GCM decryption failed");
            }
            if (outLen > 0 && part.write(out.constData(), outLen) != outLen) {
                throw std::runtime_error(blobFileError(part, "cannot write").toStdString());
            }
        }
        // The control call takes a non-const pointer, so it gets a copy of the tag.
        QByteArray tagCopy = tag;
        if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kBlobTagSize, tagCopy.data()) != 1) {
            throw MediaBlobError("AES-GCM tag refused");
        }
        // The tag is compared here, after all ciphertext has gone through. Until this call
        // succeeds, the contents of the part file are unverified. The separate exception type lets
        // the caller try another prefix.
        if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen) != 1) {
            throw MediaAuthError("AES-GCM authentication failed: the tag does not match");
        }
        if (outLen > 0 && part.write(out.constData(), outLen) != outLen) {
            throw std::runtime_error(blobFileError(part, "cannot write").toStdString());
        }
        // QFile buffers its writes, so a full disk may show up only now. Flushing before the close
        // turns that into an exception instead of a truncated file.
        if (!part.flush()) {
            throw std::runtime_error(blobFileError(part, "cannot flush").toStdString());
        }
        part.close();
    } catch (...) {
        // The file is closed before it is removed, since Windows refuses to delete an open file.
        part.close();
        QFile::remove(partPath);
        throw;
    }
}

}  // namespace

QString currentAadPrefix() { return QStringLiteral("qvmedia:v2:"); }

QStringList legacyAadPrefixes() { return {QStringLiteral("qvmedia:")}; }

// Reads the fields in file order and checks each for a short read. The magic is returned
// unverified; decryptMediaFile compares it.
EncryptedBlobHeader readBlobHeader(const QString& containerPath) {
    QFile f(containerPath);
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(blobFileError(f, "cannot open").toStdString());
    }
    const QByteArray head = f.read(6);
    if (head.size() < 6) {
        throw MediaBlobError("Blob too short");
    }
    // The length is one unsigned byte, so a key id has 0 to 255 bytes. Without the cast, lengths
    // above 127 could turn negative.
    const auto n = static_cast<unsigned char>(head[5]);
    const QByteArray keyId = f.read(n);
    if (keyId.size() < n) {
        throw MediaBlobError("Blob too short for keyId");
    }
    const QByteArray nonce = f.read(kBlobNonceSize);
    if (nonce.size() < kBlobNonceSize) {
        throw MediaBlobError("Blob too short for nonce");
    }
    EncryptedBlobHeader header;
    header.magic = blobAscii(head.left(4));
    header.keyId = blobAscii(keyId);
    header.nonce = nonce;
    // 18 is 4 bytes of magic, the unread byte, the length byte and the 12-byte nonce. A key id of
    // 8 bytes gives 26.
    header.headerLength = 18 + n;
    return header;
}

// The range is half open: start is included, end is not. The result may be shorter than asked for
// if the file ends early.
QByteArray readFileRange(const QString& path, qint64 start, qint64 end) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(start)) {
        throw std::runtime_error(blobFileError(f, "cannot read").toStdString());
    }
    return f.read(end - start);
}

MediaKeyLookup mediaKeyServiceLookup() {
    // The lambda captures nothing and takes the id by value, so the suspended coroutine does not
    // depend on the lambda object staying alive.
    return [](QString keyId) -> QCoro::Task<std::optional<QByteArray>> {
        auto lookup = MediaKeyService::instance().keyFor(keyId);
        const std::optional<MediaKey> key = co_await std::move(lookup);
        if (!key) {
            co_return std::nullopt;
        }
        co_return key->key;
    };
}

QCoro::Task<void> decryptMediaFile(QString containerPath, QString mediaId, QString targetPath, MediaKeyLookup keyFor) {
    QElapsedTimer stopwatch;
    stopwatch.start();
    const EncryptedBlobHeader header = readBlobHeader(containerPath);
    if (header.magic != QLatin1String("QMB1")) {
        throw MediaBlobError(("Not QMB1 blob: " + header.magic).toStdString());
    }
    // The chosen lookup is kept in a local, so a callable with captured state outlives the
    // suspension below.
    const MediaKeyLookup lookup = keyFor ? keyFor : mediaKeyServiceLookup();
    auto find = lookup(header.keyId);
    const std::optional<QByteArray> key = co_await std::move(find);
    if (!key) {
        throw MediaBlobError(("Unknown keyId: " + header.keyId).toStdString());
    }
    // The cipher reads exactly 32 bytes of key: a shorter key must never
    // reach it.
    if (key->size() != kBlobKeySize) {
        throw MediaBlobError("Key of " + std::to_string(key->size()) + " bytes for AES-256-GCM");
    }
    const qint64 size = QFileInfo(containerPath).size();
    const qint64 tagStart = size - kBlobTagSize;
    // Equality passes and means an empty ciphertext. With a header of 26 bytes the smallest
    // accepted file has 42.
    if (tagStart < header.headerLength) {
        throw MediaBlobError("Blob too short for tag");
    }
    const QByteArray tag = readFileRange(containerPath, tagStart, size);
    const QString folder = QFileInfo(targetPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw std::runtime_error(("cannot create folder " + folder).toStdString());
    }
    const QString partPath = targetPath + QStringLiteral(".part");
    // The order is the order of the attempts: media id "m1" is tried as "qvmedia:v2:m1", then as
    // "qvmedia:m1".
    QStringList prefixes{currentAadPrefix()};
    prefixes << legacyAadPrefixes();
    // The decipher loop reads and writes the whole file (hundreds of MiB
    // for a video): it runs on a worker so the window keeps drawing. The
    // job owns copies of everything it reads; an exception it raises comes
    // back through the future.
    const QByteArray keyBytes = *key;
    auto job = [containerPath, header, tagStart, tag, keyBytes, mediaId, prefixes, partPath] {
        // Failures leave the job as a returned value, so the rethrow after the wait raises the
        // original type. A null pointer means success. If no prefix fits, the first mismatch, the
        // one under the current prefix, is reported.
        std::exception_ptr firstAuthFailure;
        for (const QString& prefix : prefixes) {
            try {
                blobDecryptAttempt(containerPath, header, tagStart, tag, keyBytes, (prefix + mediaId).toUtf8(),
                                   partPath);
                return std::exception_ptr();
            } catch (const MediaAuthError&) {
                if (!firstAuthFailure) {
                    firstAuthFailure = std::current_exception();
                }
            } catch (...) {
                QFile::remove(partPath);
                return std::current_exception();
            }
        }
        QFile::remove(partPath);
        return firstAuthFailure;
    };
    QFuture<std::exception_ptr> running = QtConcurrent::run(std::move(job));
    const std::exception_ptr failure = co_await running;
    if (failure) {
        std::rethrow_exception(failure);
    }
    // QFile::rename does not overwrite, so an earlier target has to go first. This happens only
    // once the new plaintext is complete and verified.
    if (QFile::exists(targetPath) && !QFile::remove(targetPath)) {
        QFile::remove(partPath);
        throw std::runtime_error(("cannot replace " + targetPath).toStdString());
    }
    if (!QFile::rename(partPath, targetPath)) {
        QFile::remove(partPath);
        throw std::runtime_error(("cannot rename to " + targetPath).toStdString());
    }
    ImLogger::instance().info(QStringLiteral("IM_MEDIA"), QStringLiteral("crypto file decrypt done"),
                              {{QStringLiteral("mediaId"), mediaId},
                               {QStringLiteral("cipherSize"), size},
                               {QStringLiteral("plainSize"), QFileInfo(targetPath).size()},
                               {QStringLiteral("durationMs"), stopwatch.elapsed()}});
}

}  // namespace qv
