// Replays the fuzz seed corpora through the fuzz targets in the regular
// build, so the targets keep compiling and every seed keeps holding.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "fuzz/fuzz_targets.h"

namespace qv::fuzz {
namespace {

using Target = bool (*)(const uint8_t*, size_t);

void replayCorpus(const char* name, Target target) {
    const QDir dir(QStringLiteral(QV_FUZZ_CORPUS_DIR "/") + QString::fromUtf8(name));
    const QFileInfoList seeds = dir.entryInfoList(QDir::Files, QDir::Name);
    ASSERT_FALSE(seeds.isEmpty()) << "no seeds in " << dir.path().toStdString();
    for (const QFileInfo& seed : seeds) {
        SCOPED_TRACE(seed.fileName().toStdString());
        QFile file(seed.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(target(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    }
}

TEST(FuzzCorpus, EnvelopeSeedsHold) { replayCorpus("envelope", envelopeDecoderHolds); }

TEST(FuzzCorpus, JsonEventSeedsHold) { replayCorpus("json_event", jsonEventDecoderHolds); }

// Arbitrary bytes are decode errors, not findings.
TEST(FuzzCorpus, TargetsAcceptAnyBytesWithoutFalseFindings) {
    const QByteArray inputs[] = {QByteArray(), QByteArray("\x00", 1), QByteArray("{"), QByteArray("\xFA\x0F\x02[]"),
                                 QByteArray(1000, '\xFF')};
    for (const QByteArray& input : inputs) {
        const auto* data = reinterpret_cast<const uint8_t*>(input.constData());
        EXPECT_TRUE(envelopeDecoderHolds(data, size_t(input.size())));
        EXPECT_TRUE(jsonEventDecoderHolds(data, size_t(input.size())));
    }
}

}  // namespace
}  // namespace qv::fuzz
