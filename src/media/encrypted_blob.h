#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace qv {

// A container that is not what it claims to be (too short, wrong magic,
// unknown key, a key of the wrong length); the text says which.
class MediaBlobError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored tag does not match the ciphertext under the key and the
// associated data tried.
class MediaAuthError : public MediaBlobError {
public:
    using MediaBlobError::MediaBlobError;
};

// The header of an enciphered media container: "QMB1", one unread byte,
// the key id's length n, the key id, a 12-byte nonce; then ciphertext and
// a 16-byte tag.
struct EncryptedBlobHeader {
    QString magic;
    QString keyId;
    QByteArray nonce;
    qint64 headerLength = 0;
};

// The associated-data prefixes of the media id: the current one first, then
// the older naming.
QString currentAadPrefix();
QStringList legacyAadPrefixes();

EncryptedBlobHeader readBlobHeader(const QString& containerPath);
QByteArray readFileRange(const QString& path, qint64 start, qint64 end);

// The key bytes of a key id, or null when the key is not known.
using MediaKeyLookup = std::function<QCoro::Task<std::optional<QByteArray>>(QString keyId)>;
// The key service's lookup (held keys, else one request to the server).
MediaKeyLookup mediaKeyServiceLookup();

// Deciphers a container file into target. The plaintext is written to
// target + ".part" and takes the target's name only after the tag has been
// verified; on any failure no part file remains and an earlier target is
// untouched. Raises MediaBlobError (MediaAuthError for a tag mismatch under
// every prefix) or a file error.
QCoro::Task<void> decryptMediaFile(QString containerPath, QString mediaId, QString targetPath,
                                   MediaKeyLookup keyFor = {});

}  // namespace qv
