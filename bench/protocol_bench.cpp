// Decoding cost of an inbound chat event, as a ratio against parsing the
// same JSON text with QJsonDocument alone, and the cost of wrapping a command
// into an envelope against writing its JSON text alone.
//
//   build/release/bench/qv_protocol_bench [benchmark options]

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "protocol/json_event_decoder.h"
#include "protocol/ws_envelope_codec.h"

namespace {

using namespace qv::protocol;

// A delivered chat message as the server sends it, padded to 1 KiB of JSON.
QJsonObject chatEvent() {
    QJsonObject reply{{"messageId", "m-100041"},
                      {"senderId", "u-2001"},
                      {"senderName", "Li Wei"},
                      {"content", "明天见"},
                      {"contentType", 0}};
    // seqId is 2^53 + 1, the first whole number a double cannot hold: a path that went through
    // double would turn ...993 into ...992. The qint64 casts keep seqId and createdAt integers.
    QJsonObject data{
        {"id", "m-100042"},
        {"conversationId", "c-9f3a6b2e-41d7-4c55-9a0e-7b1f2d3c4e5f"},
        {"senderId", "u-1001"},
        {"senderName", "张伟"},
        {"senderAvatar", "https://cdn.example.com/avatars/u-1001/8c1f0e2a.jpg"},
        {"contentType", 0},
        {"content", ""},
        {"seqId", qint64(9007199254740993LL)},
        {"isRecalled", false},
        {"mentions", QJsonArray{"u-2001", "u-2002"}},
        {"createdAt", qint64(1700000000123LL)},
        {"clientMessageId", "cm-6d1c5e3b-9a7f-4f21-8e0d-2b4c6a8e0f13"},
        {"replyTo", reply},
        {"senderRole", 1},
        {"groupName", "项目讨论组"},
        {"groupAvatar", "https://cdn.example.com/groups/g-77/avatar.png"},
    };
    QJsonObject event{{"type", "new_message"}, {"requestId", "r-5521"}, {"data", data}};
    // Pad the message text (mixed Chinese and ASCII) to reach 1024 bytes.
    QString content = QStringLiteral("下午三点在三楼会议室开会，请带上季度报告。 ");
    // The first pass swaps the empty content for the base sentence, and each later pass makes it
    // one 'x' longer. An 'x' is one byte in compact JSON, so the text stops at exactly 1024 bytes.
    while (QJsonDocument(event).toJson(QJsonDocument::Compact).size() < 1024) {
        data["content"] = content;
        // The event holds its own copy of data, so the changed object has to be put back or the
        // measured size would never grow.
        event["data"] = data;
        content += u'x';
    }
    return event;
}

const QJsonObject& event() {
    // Built on first use and then shared, so every benchmark works on the same message and the
    // padding loop runs once.
    static const QJsonObject e = chatEvent();
    return e;
}
const QByteArray& eventText() {
    static const QByteArray t = QJsonDocument(event()).toJson(QJsonDocument::Compact);
    return t;
}
const QByteArray& eventEnvelope() {
    // Made by the encoder measured below, so the decode benchmark reads what this codec itself
    // writes.
    static const QByteArray b = encodeJsonAsEnvelope(event()).value();
    return b;
}

void BM_QJsonDocumentFromJson(benchmark::State& state) {
    for (auto _ : state) {
        QJsonDocument document = QJsonDocument::fromJson(eventText());
        benchmark::DoNotOptimize(document);
    }
    state.SetItemsProcessed(state.iterations());
    // Bytes are counted as iterations times input size, which gives the table its throughput
    // column.
    state.SetBytesProcessed(state.iterations() * eventText().size());
}

void BM_DecodeJsonEvent(benchmark::State& state) {
    for (auto _ : state) {
        auto decoded = decodeJsonEvent(eventText());
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * eventText().size());
}

void BM_DecodeEnvelopeJsonFallback(benchmark::State& state) {
    for (auto _ : state) {
        auto decoded = decodeEnvelopeToEvent(eventEnvelope());
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
    // Counts envelope bytes, not those of the JSON text, so this throughput has another base than
    // the two text decodes. The printed ratio uses time per message and is unaffected.
    state.SetBytesProcessed(state.iterations() * eventEnvelope().size());
}

void BM_QJsonDocumentToJson(benchmark::State& state) {
    for (auto _ : state) {
        QByteArray text = QJsonDocument(event()).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeJsonObjectAsEnvelope(benchmark::State& state) {
    for (auto _ : state) {
        auto bytes = encodeJsonAsEnvelope(event());
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeVariantMapAsEnvelope(benchmark::State& state) {
    // Converted before the loop, so the figure covers encoding from a variant map but not building
    // that map.
    const WsCommand command = event().toVariantMap();
    for (auto _ : state) {
        auto bytes = encodeJsonAsEnvelope(command);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
}

// Each benchmark is registered under its function name, and printRatios() looks results up by
// those strings: rename both together.
BENCHMARK(BM_QJsonDocumentFromJson);
BENCHMARK(BM_DecodeJsonEvent);
BENCHMARK(BM_DecodeEnvelopeJsonFallback);
BENCHMARK(BM_QJsonDocumentToJson);
BENCHMARK(BM_EncodeJsonObjectAsEnvelope);
BENCHMARK(BM_EncodeVariantMapAsEnvelope);

// Prints the usual table, then each measurement as messages per second and
// as a ratio of its baseline's time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregate rows such as mean or median are passed over. With repetitions each run
            // overwrites the one before, so the last one counts.
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                // The time comes in the benchmark's own unit, nanoseconds by default. The 1e9 in
                // printRatios() relies on that, so a benchmark given another Unit() would print
                // wrong rates.
                m_ns[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
    }

    void printRatios() const {
        const std::pair<const char*, const char*> pairs[] = {
            {"BM_DecodeJsonEvent", "BM_QJsonDocumentFromJson"},
            {"BM_DecodeEnvelopeJsonFallback", "BM_QJsonDocumentFromJson"},
            {"BM_EncodeJsonObjectAsEnvelope", "BM_QJsonDocumentToJson"},
            {"BM_EncodeVariantMapAsEnvelope", "BM_QJsonDocumentToJson"},
        };
        std::printf("\n%zu-byte chat event (%zu-byte envelope)\n", size_t(eventText().size()),
                    size_t(eventEnvelope().size()));
        std::printf("%-32s %14s %10s   baseline\n", "operation", "messages/s", "ratio");
        for (const auto& [name, baseline] : pairs) {
            const auto it = m_ns.find(name);
            const auto base = m_ns.find(baseline);
            // A filter on the command line can leave out either side of a pair; that row is then
            // dropped.
            if (it == m_ns.end() || base == m_ns.end() || base->second <= 0) {
                continue;
            }
            // For example, 5000 ns against a baseline of 2000 ns prints 200000 messages/s and
            // 2.50x.
            std::printf("%-32s %14.0f %9.2fx   %s\n", name, 1e9 / it->second, it->second / base->second, baseline);
        }
    }

private:
    std::map<std::string, double> m_ns;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize() has already removed the options it knows from argv, so whatever is left beyond
    // the program name is a mistake.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, which fills the reporter's map through ReportRuns().
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
