// Message contents: previews over a conversation list's worth of rows, the
// row view models of the chat page's list over a page of mixed messages
// (cold, and warm from the per-message cache), and the text scans on their
// worst 5,000-character inputs. Each against a plain copy of the same
// strings in the same run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "im/api/chat_transport.h"
#include "im/api/conversation_store.h"
#include "im/api/group_channel.h"
#include "im/api/message_store.h"
#include "im/chat/chat_message_controller.h"
#include "im/chat/chat_message_list_model.h"
#include "im/content/content_types.h"
#include "im/content/message_text.h"
#include "ratio_reporter.h"
#include "ui/chat_page/chat_page_rows.h"

namespace {

// One message as the benchmarks feed it in: its raw content and the content type code that goes
// with it.
struct Sample {
    QString content;
    int type;
};

QList<Sample> mixedRows(int count) {
    // Type 0 appears three times, as plain text, as a JSON-shaped red packet and as text with a
    // link and bold marks, so the type alone does not tell what such a row holds.
    const QList<Sample> kinds{
        {"晚上一起吃饭吗？", 0},
        {"{\"url\":\"https://o/p.jpg\",\"width\":1280,\"height\":720}", 1},
        {"{\"url\":\"https://o/v.m4a\",\"duration\":12}", 2},
        {"{\"url\":\"https://o/a.pdf\",\"name\":\"季度报告.pdf\",\"size\":20480}", 4},
        {"{\"callType\":1,\"duration\":307,\"reason\":\"completed\"}", 5},
        {"{\"type\":\"dice\",\"value\":3}", 8},
        {"{\"transferId\":\"t\",\"amount\":\"20\",\"receiverName\":\"小明\"}", 10},
        {"{\"redPacketId\":\"r\",\"greeting\":\"恭喜发财\"}", 11},
        {"{\"name\":\"张三\",\"userId\":\"9\"}", 13},
        {"## 周报\n\n| 项 | 值 |\n|---|---|\n| a | 1 |\n\n- [x] 完成", 17},
        {"{\"redPacketId\":\"r\",\"greeting\":\"红包\"}", 0},
        {"看 https://example.com/a/b?c=d 和 **重点**", 0},
    };
    QList<Sample> rows;
    for (int i = 0; i < count; ++i) {
        // The twelve samples repeat in order, so row 12 uses the first one again. It is taken by
        // value because the next step changes its content, while the table must stay as it is.
        Sample s = kinds[i % kinds.size()];
        s.content += QString::number(i);  // distinct strings, as in a real list
        rows.append(s);
    }
    return rows;
}

void BM_CopyPreviewInputs(benchmark::State& state) {
    const QList<Sample> rows = mixedRows(10'000);
    for (auto _ : state) {
        QStringList out;
        // Both this baseline and the preview benchmark reserve the full size first, which keeps
        // list growth out of the comparison.
        out.reserve(rows.size());
        // Building the string from a pointer and a length copies its characters. A plain QString
        // copy would only raise a reference count and make the baseline far too cheap.
        for (const Sample& s : rows) out.append(QString(s.content.constData(), s.content.size()));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CopyPreviewInputs)->Unit(benchmark::kMillisecond);

void BM_PreviewText10k(benchmark::State& state) {
    const QList<Sample> rows = mixedRows(10'000);
    qv::NoMeetingStates meetings;
    for (auto _ : state) {
        QStringList out;
        out.reserve(rows.size());
        // The rows are the same 10,000 that the baseline copies, so dividing the two times gives
        // the cost of a preview relative to copying its input.
        for (const Sample& s : rows) out.append(qv::messagePreviewText(s.content, s.type, meetings));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PreviewText10k)->Unit(benchmark::kMillisecond);

QVariantList pageOfMessages(int count) {
    QVariantList page;
    const QList<Sample> rows = mixedRows(count);
    // Sequence numbers fall as the index rises: with 500 messages, m0 gets 500 and m499 gets 1.
    // Every third message, starting with m0, is the user's own, and senderId and isMe use the same
    // test so that they agree.
    for (int i = 0; i < rows.size(); ++i) {
        page.append(QVariantMap{{"id", QStringLiteral("m%1").arg(i)},
                                {"seqId", count - i},
                                {"senderId", i % 3 == 0 ? "me" : "u2"},
                                {"isMe", i % 3 == 0},
                                {"senderName", "小李"},
                                {"contentType", rows[i].type},
                                {"content", rows[i].content},
                                {"time", "09:00"}});
    }
    return page;
}

void BM_CopyPageMessages(benchmark::State& state) {
    const QVariantList page = pageOfMessages(500);
    for (auto _ : state) {
        QVariantList out;
        out.reserve(page.size());
        for (const QVariant& m : page) {
            QVariantMap copy;
            // toMap() returns by value, so the map is kept in a local: both iterators must come
            // from the same object, and it has to outlive the loop.
            const QVariantMap source = m.toMap();
            // Inserting entry by entry builds a new map. Assigning the whole map would share its
            // data and measure almost nothing.
            for (auto it = source.cbegin(); it != source.cend(); ++it) copy.insert(it.key(), it.value());
            out.append(copy);
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CopyPageMessages)->Unit(benchmark::kMillisecond);

// A group chat's controller listing the page, with nothing behind it.
struct ListedChat {
    explicit ListedChat(const QVariantList& page)
        : controller({{{"type", 1}, {"id", "g"}}, std::nullopt, false},
                     qv::ChatServices{.conversations = std::make_shared<qv::NoConversationStore>(),
                                      .groups = std::make_shared<qv::NoGroupChannel>(),
                                      .groupStore = std::make_shared<qv::NoGroupStore>(),
                                      .transport = std::make_shared<qv::NoChatTransport>(),
                                      .messages = std::make_shared<qv::NoMessageStore>()}) {
        // Messages go in through the controller's ChatSendContext base, as pending entries, so the
        // list is filled without any store or transport supplying it.
        qv::ChatSendContext& chat = controller;
        for (const QVariant& m : page) chat.addPendingEntry(qv::ChatMessage::fromMap(m.toMap()));
    }
    qv::ChatMessageController controller;
};

// The chat page's list over a controller: the list model, each row's view
// made by the page's row builder under the page's selection.
struct PageRows {
    // The decorator captures this object and the controller by reference. The controller must
    // therefore outlive the PageRows, and a PageRows must not be copied or moved once built.
    explicit PageRows(qv::ChatMessageController& controller) {
        model.setRowDecorator(
            [this, &controller](const qv::ChatMessage& m, const qv::ChatMessageListModel::Derived& derived) {
                return rows.rowFor(controller, selection, m, derived, meetings);
            });
        // Attached after the decorator is set, so that rows made from here on already pass through
        // it.
        model.setController(&controller);
    }
    qv::ui::ChatPageRows rows;
    qv::ui::ChatPageRows::Selection selection;
    qv::NoMeetingStates meetings;
    // Declared last and so destroyed first, while the row builder, selection and meeting states
    // that its decorator refers to still exist.
    qv::ChatMessageListModel model;
};

void BM_RowModels500Cold(benchmark::State& state) {
    ListedChat chat(pageOfMessages(500));
    for (auto _ : state) {
        // A new model and row builder in each pass means that nothing they kept from the pass
        // before can be reused. The controller and its messages are shared by all passes, and
        // tearing the page down counts in the time.
        PageRows page(chat.controller);
        benchmark::DoNotOptimize(page.model.rowCount());
    }
}
BENCHMARK(BM_RowModels500Cold)->Unit(benchmark::kMillisecond);

void BM_RowModels500Warm(benchmark::State& state) {
    ListedChat chat(pageOfMessages(500));
    // Built once outside the loop, unlike in the cold run, so its first construction is not timed
    // and later passes can reuse what it holds.
    PageRows page(chat.controller);
    // Flips on each pass: the first selects m1, the second clears the selection, and so on, so
    // every redecorate() sees a selection different from the last one.
    bool selected = false;
    for (auto _ : state) {
        // A context change rebuilds every row from the cached content.
        page.selection = {true, selected ? QStringList{} : QStringList{"m1"}};
        // The selection is a plain field that the decorator reads when it runs, so assigning it
        // does not notify the model; this call is what applies it.
        page.model.redecorate();
        selected = !selected;
        benchmark::DoNotOptimize(page.model.rowCount());
    }
}
BENCHMARK(BM_RowModels500Warm)->Unit(benchmark::kMillisecond);

// Several inputs open a construct again and again without closing it. A scan that searched to the
// end from each of 5,000 openers would take about 5,000 × 5,000 / 2 = 12.5 million steps, so
// quadratic behaviour shows up clearly against the copy.
const QStringList& worstInputs() {
    static const QStringList inputs{
        QString(5000, u'['),
        QStringLiteral("[a").repeated(2500),
        QString(5000, u'|'),
        QString(5000, u'*'),
        QString(5000, u'x'),
        QString(5000, u'<'),
        QStringLiteral("a.").repeated(2500),
    };
    return inputs;
}

void BM_CopyWorstInputs(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& s : worstInputs()) {
            QString copy(s.constData(), s.size());
            benchmark::DoNotOptimize(copy);
        }
    }
}
BENCHMARK(BM_CopyWorstInputs)->Unit(benchmark::kMicrosecond);

// One pass makes 35 calls, five scans over seven strings, against seven copies in the baseline.
// The ratio is therefore for the five scans together, not for one.
void BM_TextScansWorstInputs(benchmark::State& state) {
    for (auto _ : state) {
        for (const QString& s : worstInputs()) {
            benchmark::DoNotOptimize(qv::looksLikeMarkdown(s));
            benchmark::DoNotOptimize(qv::containsLinkForGroupBlock(s));
            benchmark::DoNotOptimize(qv::containsHtmlTag(s));
            benchmark::DoNotOptimize(qv::escapeHtmlTags(s));
            benchmark::DoNotOptimize(qv::linkifyText(s));
        }
    }
}
BENCHMARK(BM_TextScansWorstInputs)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qv::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Prints how many times slower a is than b; 30 against 2 gives 15.00. If b has no positive
    // time the line shows 0.00 instead of dividing by zero.
    auto ratio = [&](const char* a, const char* b) {
        const double base = reporter.timeOf(b);
        std::printf("%-28s %8.2f x %s\n", a, base > 0 ? reporter.timeOf(a) / base : 0.0, b);
    };
    ratio("BM_PreviewText10k", "BM_CopyPreviewInputs");
    // Cold and warm are both divided by the same page copy, so the two printed ratios can be
    // compared with each other directly.
    ratio("BM_RowModels500Cold", "BM_CopyPageMessages");
    ratio("BM_RowModels500Warm", "BM_CopyPageMessages");
    ratio("BM_TextScansWorstInputs", "BM_CopyWorstInputs");
    return 0;
}
