/*
 * Feeds awkward bytes to the content parsers through one shared check and expects it to hold each
 * time. One test builds long repetitive inputs by hand. The other starts from the files of a
 * corpus folder, first as they are and then after random edits. The random generator has a fixed
 * seed, so a failure comes back on the next run as long as the corpus stays the same.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "fuzz_targets.h"

namespace qv {
namespace {

// Passes the raw bytes with their length, so a zero byte inside the input does not end it early.
bool holds(const QByteArray& input) {
    return fuzz::contentParsersHold(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
}

// QDir lists names in sorted order by default, which keeps each seed at the same index from run to
// run. A file that cannot be opened is left out without an error.
QList<QByteArray> seeds() {
    QList<QByteArray> list;
    QDir dir(QStringLiteral(QV_CONTENT_CORPUS_DIR));
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) list << f.readAll();
    }
    return list;
}

// Inputs that make patterns backtrack or parsers nest, at the length of
// the longest message a user can send.
TEST(HostileContentTest, PathologicalInputsOfFiveThousandCharacters) {
    // The divisors below are the piece lengths, so 714 copies of a seven-byte piece give 4998
    // bytes. The bracket pairs and the table join two such halves and reach about twice n.
    const int n = 5000;
    const QList<QByteArray> inputs{
        QByteArray(n, '['),
        QByteArray("[a").repeated(n / 2),
        QByteArray("[a](").repeated(n / 4),
        QByteArray(n, '|'),
        QByteArray(n, '*'),
        QByteArray("*a").repeated(n / 2),
        QByteArray(n, '`'),
        QByteArray(n, '~'),
        QByteArray(n, '<'),
        QByteArray("<a").repeated(n / 2),
        QByteArray(n, 'x'),
        QByteArray("a.").repeated(n / 2),
        QByteArray("http://").repeated(n / 7),
        QByteArray(n, '>'),
        QByteArray("- ").repeated(n / 2),
        QByteArray("  - x\n").repeated(n / 6),
        QByteArray("1. ").repeated(n / 3),
        QByteArray(n, '#'),
        QByteArray(n, '{'),
        QByteArray("{\"a\":").repeated(n / 5),
        QByteArray("[").repeated(n) + QByteArray("]").repeated(n),
        QByteArray("```").repeated(n / 3),
        QByteArray("| a ").repeated(n / 4) + "|\n" + QByteArray("|-").repeated(n / 2) + "|\n",
        QByteArray("**_~~`").repeated(n / 6),
        "{\"contentType\":1e400,\"width\":1e308,\"height\":-1e308,\"duration\":9223372036854775808,"
        "\"callType\":[],\"value\":{},\"url\":null,\"name\":[1],\"size\":\"big\"}",
        QByteArray("\xff\xfe\x00\xed\xa0\x80", 6).repeated(n / 6),
    };
    for (const QByteArray& input : inputs) {
        // Prints the first 40 bytes, enough to recognise the repeated piece.
        EXPECT_TRUE(holds(input)) << input.left(40).toStdString();
    }
}

// Seeds and deterministic mutations of them: flips, cuts, repeats, splices.
TEST(HostileContentTest, MutatedSeedsNeverBreakAParser) {
    const QList<QByteArray> corpus = seeds();
    // An empty corpus must stop the test here, because the rounds below index into it.
    ASSERT_FALSE(corpus.isEmpty());
    for (const QByteArray& seed : corpus) {
        EXPECT_TRUE(holds(seed));
    }
    QRandomGenerator rng(4242);
    const QByteArray marks("{}[]\":,*|`~<>#-+!()\\\n 01e.");
    for (int round = 0; round < 3000; ++round) {
        QByteArray input = corpus[rng.bounded(int(corpus.size()))];
        // One to six edits, since bounded leaves out its upper limit.
        const int edits = 1 + rng.bounded(6);
        // A cut at position 0 empties the input, and the next edit would then have no byte to
        // point at.
        for (int e = 0; e < edits && !input.isEmpty(); ++e) {
            const int at = rng.bounded(int(input.size()));
            switch (rng.bounded(5)) {
                case 0:
                    input[at] = char(rng.bounded(256));
                    break;
                case 1:
                    input[at] = marks[rng.bounded(int(marks.size()))];
                    break;
                case 2:
                    input.truncate(at);
                    break;
                case 3:
                    // Copies up to 16 bytes, fewer near the end, and inserts them 1 to 40 times,
                    // so one such edit adds at most 640 bytes.
                    input.insert(at, input.mid(at, 1 + rng.bounded(16)).repeated(1 + rng.bounded(40)));
                    break;
                case 4:
                    input.insert(at, corpus[rng.bounded(int(corpus.size()))]);
                    break;
            }
        }
        // Stops at the first failure and prints Base64, as the mutated bytes may not be printable.
        ASSERT_TRUE(holds(input)) << input.toBase64().toStdString();
    }
}

}  // namespace
}  // namespace qv
