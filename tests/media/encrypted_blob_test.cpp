/*
 * Checks decryptMediaFile on containers that are whole, tampered with or malformed. The fixture
 * writes each blob to in.bin, deciphers it to out/m1.jpg with keys from its own table, and turns a
 * thrown error into text, so a test compares strings and then looks at the files left behind. The
 * target stays in place between calls of one test, which shows whether a later run replaced it or
 * left it alone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "media/encrypted_blob.h"
#include "media_test_support.h"
#include "support/test_support.h"

namespace qv {
namespace {

using test::makeMediaBlob;
using test::readFile;
using test::runTask;
using test::writeFile;

const QByteArray kKey(32, '\x11');

class EncryptedBlobTest : public ::testing::Test {
protected:
    // The id is noted before the search, so a lookup of an unknown key counts too. The captured
    // pointer lives in the closure and not in the coroutine frame, so the returned function has to
    // outlive every task it starts.
    MediaKeyLookup lookup() {
        return [this](QString id) -> QCoro::Task<std::optional<QByteArray>> {
            lookups << id;
            auto it = keys.constFind(id);
            co_return it == keys.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
        };
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The error text of a failed deciphering, or "" when it succeeded.
    QString decrypt(const QByteArray& blob, const QString& mediaId = "m1") {
        writeFile(path("in.bin"), blob);
        try {
            runTask(decryptMediaFile(path("in.bin"), mediaId, path("out/m1.jpg"), lookup()));
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }
    bool partLeft() const { return QFile::exists(path("out/m1.jpg.part")); }

    QTemporaryDir dir;
    // The 16 byte entry is there to be found and then refused for its length.
    QHash<QString, QByteArray> keys{{"k1", kKey}, {"", kKey}, {"short", QByteArray(16, 'x')}};
    QStringList lookups;
};

TEST_F(EncryptedBlobTest, DecipheringUnderEitherPrefix) {
    const QByteArray plain = QByteArray(600 * 1024, 'p') + "tail";  // several read chunks
    EXPECT_EQ(decrypt(makeMediaBlob(kKey, "k1", (currentAadPrefix() + "m1").toUtf8(), plain)), "");
    EXPECT_EQ(readFile(path("out/m1.jpg")), plain);
    EXPECT_FALSE(partLeft());

    // The older naming deciphers on the second attempt and replaces the target.
    const QByteArray legacy = "legacy-plain";
    EXPECT_EQ(decrypt(makeMediaBlob(kKey, "k1", (legacyAadPrefixes()[0] + "m1").toUtf8(), legacy)), "");
    EXPECT_EQ(readFile(path("out/m1.jpg")), legacy);
    EXPECT_FALSE(partLeft());

    // Empty ciphertext (34 + n bytes) gives an empty file; an empty key id
    // is looked up like any other.
    EXPECT_EQ(decrypt(makeMediaBlob(kKey, "", (currentAadPrefix() + "m1").toUtf8(), {})), "");
    EXPECT_TRUE(QFile::exists(path("out/m1.jpg")));
    EXPECT_EQ(readFile(path("out/m1.jpg")), QByteArray());
    EXPECT_EQ(lookups.last(), "");
}

TEST_F(EncryptedBlobTest, TamperedBytesKeepTheEarlierTarget) {
    const QByteArray good = makeMediaBlob(kKey, "k1", (currentAadPrefix() + "m1").toUtf8(), "earlier");
    // Gives the target contents unlike the 1000 'n' bytes of the next blob, so the reads below can
    // tell an untouched file from one that a refused blob reached.
    ASSERT_EQ(decrypt(good), "");
    const QByteArray fresh = makeMediaBlob(kKey, "k1", (currentAadPrefix() + "m1").toUtf8(), QByteArray(1000, 'n'));
    // The 18 fixed bytes are the 4 of the magic, one byte 0x01, the key id's length and a 12 byte
    // nonce; the other 2 are the id "k1".
    const qsizetype header = 18 + 2;
    // The blob has 20 + 1000 + 16 = 1036 bytes, so these are offsets 20 and 520 in the ciphertext,
    // then 1020 and 1035, the first and last byte of the tag.
    for (const qsizetype at : {header, header + 500, fresh.size() - 16, fresh.size() - 1}) {
        QByteArray bad = fresh;
        bad[at] = static_cast<char>(bad[at] ^ 0x01);
        EXPECT_TRUE(decrypt(bad).contains("authentication")) << at;
        EXPECT_FALSE(partLeft()) << at;
        EXPECT_EQ(readFile(path("out/m1.jpg")), "earlier") << at;
    }
    // Another media id is other associated data: refused the same way.
    EXPECT_TRUE(decrypt(fresh, "m2").contains("authentication"));
    EXPECT_EQ(readFile(path("in.bin")), fresh);  // the container is untouched
}

TEST_F(EncryptedBlobTest, FormatErrors) {
    const QByteArray aad = (currentAadPrefix() + "m1").toUtf8();
    const QByteArray valid = makeMediaBlob(kKey, "k1", aad, "x");
    struct Case {
        const char* name;
        QByteArray blob;
        QString error;
        // Zero means the blob was refused from its header alone, before a key was asked for.
        int lookups;
    };
    QByteArray nonAscii = valid;
    // Index 6 is the first byte of the key id, after the magic, the 0x01 byte and the length byte.
    nonAscii[6] = '\xE9';
    // The cuts fall just short of what is needed: an id length of 4 with no id after it, 11 nonce
    // bytes of 12, and 35 bytes where header and tag take 36. The last row is enciphered with 32
    // bytes, but the table returns 16 for its id, so the length is refused before any
    // authentication.
    const QList<Case> cases{
        {"five bytes", "QMB1\x01", "Blob too short", 0},
        {"key id cut", QByteArray("QMB1\x01\x04", 6), "Blob too short for keyId", 0},
        {"nonce cut", QByteArray("QMB1\x01\x02k1") + QByteArray(11, 'n'), "Blob too short for nonce", 0},
        {"other magic", QByteArray("ABCD\x01\x02k1") + QByteArray(40, 'n'), "Not QMB1 blob: ABCD", 0},
        {"non-ascii key id", nonAscii, "container header is not ASCII", 0},
        {"unknown key", makeMediaBlob(kKey, "k9", aad, "x"), "Unknown keyId: k9", 1},
        // The key is looked up before the length check.
        {"tag cut", valid.left(18 + 2 + 15), "Blob too short for tag", 1},
        {"wrong key length", makeMediaBlob(QByteArray(32, 'x'), "short", aad, "x"), "Key of 16 bytes for AES-256-GCM",
         1},
    };
    for (const Case& c : cases) {
        // The fixture keeps adding to this list, so each row has to start from an empty one to get
        // its own count.
        lookups.clear();
        EXPECT_EQ(decrypt(c.blob), c.error) << c.name;
        EXPECT_EQ(lookups.size(), c.lookups) << c.name;
        EXPECT_FALSE(partLeft()) << c.name;
        EXPECT_FALSE(QFile::exists(path("out/m1.jpg"))) << c.name;
    }
}

}  // namespace
}  // namespace qv
