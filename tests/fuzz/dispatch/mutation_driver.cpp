// A small mutation fuzzer for targets that are built with the project's own
// compiler and sanitizers rather than with libFuzzer: it reads seed inputs,
// mutates them at random (bit flips, byte edits, splices, dictionary tokens,
// truncation) and feeds each mutant to LLVMFuzzerTestOneInput until the time
// is up. A crash or sanitizer report ends the process with a failure; the
// input being run is written first to the artefact path, so it can be
// replayed with --replay.
//
//   qv_dispatch_fuzz <seconds> <artefact-file> [--dict FILE] [--replay FILE] SEED_DIR...

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "dispatch_target.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Files are taken in name order within each directory, and subdirectories are not entered. A
// directory that does not exist adds nothing and a file that cannot be opened is skipped, so the
// result may be empty.
std::vector<Bytes> readSeeds(const QStringList& dirs) {
    std::vector<Bytes> seeds;
    for (const QString& dir : dirs) {
        const QDir folder(dir);
        for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
            QFile file(folder.filePath(name));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray data = file.readAll();
                seeds.emplace_back(data.begin(), data.end());
            }
        }
    }
    return seeds;
}

// libFuzzer's dictionary format: one "token" per line, with \xNN escapes.
std::vector<Bytes> readDictionary(const QString& path) {
    std::vector<Bytes> tokens;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return tokens;
    }
    // The greedy match takes everything between the first and the last quote, so kw="ab" gives ab.
    // Trailing white space may follow, which also covers CRLF line ends.
    static const QRegularExpression quoted(QStringLiteral("\"(.*)\"\\s*$"));
    for (const QByteArray& line : file.readAll().split('\n')) {
        const auto match = quoted.match(QString::fromUtf8(line));
        if (!match.hasMatch()) {
            continue;
        }
        const QByteArray raw = match.captured(1).toUtf8();
        Bytes token;
        for (qsizetype i = 0; i < raw.size(); ++i) {
            // The size check makes sure both digits are there: \x41 is four characters, 3 < 4
            // holds, the byte 0x41 is stored and i moves past the escape. A shorter \x4 falls to
            // the next branch and becomes the characters x and 4.
            if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
                token.push_back(uint8_t(raw.mid(i + 2, 2).toInt(nullptr, 16)));
                i += 3;
            } else if (raw[i] == '\\' && i + 1 < raw.size()) {
                token.push_back(uint8_t(raw[++i]));
            } else {
                token.push_back(uint8_t(raw[i]));
            }
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Makes each input from a fresh copy of a random seed; mutants are not fed back, so the seeds stay
// as given. The generator is seeded differently on each run, which makes the artefact file, not a
// rerun, the way to get an input back.
class Mutator {
public:
    Mutator(std::vector<Bytes> seeds, std::vector<Bytes> dictionary)
        : seeds_(std::move(seeds)), dictionary_(std::move(dictionary)) {}

    Bytes next() {
        Bytes input = seeds_.empty() ? Bytes{} : seeds_[pick(seeds_.size())];
        const size_t edits = 1 + pick(8);
        for (size_t i = 0; i < edits; ++i) {
            mutate(input);
        }
        // The cap is applied after the edits, so a mutant may grow past it for a while, and a seed
        // longer than 65536 bytes is cut as well.
        if (input.size() > 65536) {
            input.resize(65536);
        }
        return input;
    }

private:
    // Gives 0 to n - 1. For n == 0 it gives 0, since n - 1 would wrap round to the largest size_t;
    // callers that index with the result therefore check for empty first.
    size_t pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    // Makes one edit in place. Edits that need existing bytes do nothing on an empty input, while
    // the two insertions can fill it again. Byte 0 is edited like the rest, so a mutant can change
    // from a text frame to a binary one.
    void mutate(Bytes& b) {
        switch (pick(7)) {
            case 0:  // flip a bit
                if (!b.empty()) b[pick(b.size())] ^= uint8_t(1u << pick(8));
                break;
            case 1:  // set a byte to an interesting value
                if (!b.empty()) {
                    static const uint8_t values[] = {0, 1, 0x7f, 0x80, 0xff, '"', '{', '[', '\\', '-', '9'};
                    // sizeof counts the entries only because each one is a single byte.
                    b[pick(b.size())] = values[pick(sizeof values)];
                }
                break;
            case 2:  // erase a run
                if (!b.empty()) {
                    const size_t at = pick(b.size());
                    // Removes 1 to 16 bytes, clamped to the end: with 10 bytes, at = 7 and a pick
                    // of 15, min(10, 23) stops at 10 and three bytes go.
                    b.erase(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + 1 + pick(16))));
                }
                break;
            case 3:  // insert a dictionary token
                if (!dictionary_.empty()) {
                    const Bytes& t = dictionary_[pick(dictionary_.size())];
                    // The + 1 allows a position just past the last byte, so a token can be
                    // appended, or put into an empty input.
                    b.insert(b.begin() + long(pick(b.size() + 1)), t.begin(), t.end());
                }
                break;
            case 4:  // splice in part of another seed
                if (!seeds_.empty()) {
                    const Bytes& other = seeds_[pick(seeds_.size())];
                    if (!other.empty()) {
                        const size_t from = pick(other.size());
                        // The length stays inside the other seed: with 10 bytes and from = 7 it is
                        // 1 to 3.
                        const size_t len = 1 + pick(other.size() - from);
                        b.insert(b.begin() + long(pick(b.size() + 1)), other.begin() + long(from),
                                 other.begin() + long(from + len));
                    }
                }
                break;
            case 5:  // duplicate a run (deep nesting, long texts)
                if (!b.empty()) {
                    const size_t at = pick(b.size());
                    const size_t len = 1 + pick(std::min<size_t>(8, b.size() - at));
                    // The run is copied out first because inserting into a vector from its own
                    // range is undefined, and growth would move the bytes.
                    const Bytes run(b.begin() + long(at), b.begin() + long(at + len));
                    // n is drawn once, before the loop. At most 64 copies of 8 bytes, 512 in all,
                    // are added by one edit.
                    for (size_t k = 0, n = 1 + pick(64); k < n; ++k)
                        b.insert(b.begin() + long(at), run.begin(), run.end());
                }
                break;
            default:  // truncate
                // The new size is 0 to size - 1, so at least one byte goes and the input may end
                // up empty.
                if (!b.empty()) b.resize(pick(b.size()));
                break;
        }
    }

    std::vector<Bytes> seeds_;
    std::vector<Bytes> dictionary_;
    std::mt19937_64 random_{std::random_device{}()};
};

// Each call replaces the previous input, so the file holds just the latest one. It must be written
// before the input runs, as a crash leaves no later chance. If the file cannot be opened, the run
// goes on without it.
void writeArtefact(const QString& path, const Bytes& input) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(reinterpret_cast<const char*>(input.data()), qint64(input.size()));
        file.flush();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // The first two arguments are positional and at least one more must follow, also for a replay,
    // which ignores the seconds and the artefact path.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s <seconds> <artefact-file> [--dict FILE] [--replay FILE] SEED_DIR...\n",
                     argv[0]);
        return 2;
    }
    // Text that is not a number gives 0: the seeds still run, but no mutants follow.
    const int seconds = args.takeFirst().toInt();
    const QString artefact = args.takeFirst();
    QString dictionaryPath;
    QString replay;
    QStringList seedDirs;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--dict") && !args.isEmpty()) {
            dictionaryPath = args.takeFirst();
        } else if (a == QLatin1String("--replay") && !args.isEmpty()) {
            replay = args.takeFirst();
        } else {
            seedDirs.append(a);
        }
    }

    if (!replay.isEmpty()) {
        QFile file(replay);
        if (!file.open(QIODevice::ReadOnly)) {
            return 2;
        }
        const QByteArray data = file.readAll();
        // The file is passed on unchanged, so it must begin with the frame kind byte, as artefacts
        // do and seed files do not. Returning here also leaves the artefact file untouched.
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
        return 0;
    }

    // Each seed once as text and once as a binary frame, then mutants.
    std::vector<Bytes> seeds;
    // Seed files hold bare frames, so the kind byte is put in front: 5 files give 10 inputs, each
    // one byte longer than its file.
    for (const Bytes& seed : readSeeds(seedDirs)) {
        for (uint8_t kind : {uint8_t(0), uint8_t(1)}) {
            Bytes framed{kind};
            framed.insert(framed.end(), seed.begin(), seed.end());
            seeds.push_back(framed);
        }
    }
    // The seeds run before the clock starts, so the given seconds are spent on mutants alone.
    for (const Bytes& seed : seeds) {
        writeArtefact(artefact, seed);
        LLVMFuzzerTestOneInput(seed.data(), seed.size());
    }
    Mutator mutator(seeds, readDictionary(dictionaryPath));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    long runs = 0;
    // The time is checked only between inputs, so a slow one can run past the end.
    while (std::chrono::steady_clock::now() < end) {
        const Bytes input = mutator.next();
        writeArtefact(artefact, input);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++runs;
    }
    // Reached only if no input ended the process, so the last one written is of no further use.
    QFile::remove(artefact);
    std::printf("dispatch fuzz: %ld inputs in %d s, no finding\n", runs, seconds);
    return 0;
}
