/*
 * Backs a list view of console lines with visible_, a snapshot of the buffer entries that pass the
 * filter. The buffer's listener calls onLogsChanged(), which waits one frame and lets
 * followBuffer() patch the rows; a new filter goes through rebuild() instead, which resets the
 * model. visible_ changes only between the model's begin and end calls, as views rely on that. The
 * environment half reads the node service, keeps the nodes of the last sheet so that an index from
 * QML can be resolved, and signals a switch once the service has finished.
 */
#include "features/settings/run_log_page_state.h"

#include <QTimer>
#include <QUrl>
#include <iterator>
#include <limits>

#include "core/base/spawn.h"
#include "core/net/node_service.h"

namespace qv::settings {

QString formatLogTime(const QDateTime& time) {
    const QTime t = time.time();
    return QStringLiteral("%1:%2:%3.%4")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.msec(), 3, 10, QLatin1Char('0'));
}

QString logLineColour(const QString& text) { return logLineColourOfLower(text.toLower()); }

// The first match wins, so the order sets the priority: a line with both "error" and "✅" is red,
// and "[ws] auth_success" is green, not the colour of the "[ws" prefix. The text must be in lower
// case already, as the words are compared as they stand.
QString logLineColourOfLower(const QString& lower) {
    auto holds = [&](const char* word) { return lower.contains(QString::fromUtf8(word)); };
    if (holds("error") || holds("失败") || holds("❌")) return QStringLiteral("#FF6B6B");
    if (holds("warning") || holds("⚠")) return QStringLiteral("#FFD93D");
    if (holds("auth_success") || holds("✅")) return QStringLiteral("#6BCB77");
    if (lower.startsWith(QLatin1String("[ws"))) return QStringLiteral("#4ECDC4");
    if (!holds("╔") && !holds("║") && !holds("╚")) return QStringLiteral("#CCCCCC");
    return QStringLiteral("#9B9BFF");
}

// A bare host name parses as a path with an empty host, so it comes back as it was given; a port
// or path after a real host is cut off.
QString hostOfUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) return url;
    return parsed.host();
}

RunLogPageState::RunLogPageState(QObject* parent) : RunLogPageState(&ConsoleLogBuffer::instance(), nullptr, parent) {}

RunLogPageState::RunLogPageState(ConsoleLogBuffer* buffer, NodeService* nodes, QObject* parent)
    : QAbstractListModel(parent), buffer_(buffer), nodes_(nodes) {
    // The callback holds a bare this; the destructor takes it off by this id, so the buffer has to
    // outlive the page state.
    listenerId_ = buffer_->addListener([this] { onLogsChanged(); });
    rebuild();
    // The first frame shows the newest lines.
    QTimer::singleShot(0, this, [this] { Q_EMIT scrollToBottomRequested(); });
}

RunLogPageState::~RunLogPageState() { buffer_->removeListener(listenerId_); }

// Resolved at each call, so a page made without a service reaches for the process-wide one only
// when it needs it.
NodeService& RunLogPageState::nodes() const { return nodes_ ? *nodes_ : NodeService::instance(); }

int RunLogPageState::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(visible_.size()); }

QVariant RunLogPageState::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(visible_.size())) return {};
    const ConsoleLogEntry& line = visible_[size_t(index.row())];
    switch (role) {
        case TimeTextRole:
            return formatLogTime(line.time);
        case TextRole:
            return line.text;
        case ColourRole:
            return logLineColourOfLower(line.lowerText);
        default:
            return {};
    }
}

QHash<int, QByteArray> RunLogPageState::roleNames() const {
    return {{TimeTextRole, "timeText"}, {TextRole, "lineText"}, {ColourRole, "lineColour"}};
}

void RunLogPageState::setFilterText(const QString& text) {
    if (text == filter_) return;
    filter_ = text;
    // Handlers of this signal still see the old rows; the new ones are there with linesChanged()
    // from rebuild(), which also refreshes countText.
    Q_EMIT filterTextChanged();
    rebuild();
}

void RunLogPageState::setAutoScroll(bool on) {
    if (on == autoScroll_) return;
    autoScroll_ = on;
    Q_EMIT autoScrollChanged();
    if (autoScroll_) Q_EMIT scrollToBottomRequested();
}

QString RunLogPageState::countText() const {
    QString text = QString::number(count()) + QStringLiteral(" 条日志");
    if (!filter_.isEmpty()) text += QStringLiteral(" (已过滤)");
    return text;
}

std::vector<ConsoleLogEntry> RunLogPageState::visibleLines() const {
    const auto& entries = buffer_->entries();
    if (filter_.isEmpty()) return {entries.begin(), entries.end()};
    // The filter is lowered once and matched against each entry's lowerText; it is not trimmed, so
    // a space in it has to match too.
    const QString needle = filter_.toLower();
    std::vector<ConsoleLogEntry> lines;
    for (const ConsoleLogEntry& entry : entries) {
        if (entry.lowerText.contains(needle)) lines.push_back(entry);
    }
    return lines;
}

// Reads the buffer afresh rather than visible_, so lines that came in since the last frame are
// copied too, before the list shows them.
QString RunLogPageState::copyText() const {
    QString text;
    for (const ConsoleLogEntry& line : visibleLines()) {
        text += QLatin1Char('[') + formatLogTime(line.time) + QStringLiteral("] ") + line.text + QLatin1Char('\n');
    }
    return text;
}

QString RunLogPageState::lineCopyText(int row) const {
    if (row < 0 || row >= int(visible_.size())) return {};
    const ConsoleLogEntry& line = visible_[size_t(row)];
    return QLatin1Char('[') + formatLogTime(line.time) + QStringLiteral("] ") + line.text;
}

void RunLogPageState::clear() { buffer_->clear(); }

void RunLogPageState::onLogsChanged() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    // Lines arriving one a millisecond make one rebuild per frame, not one
    // per pass of the event loop.
    QTimer::singleShot(kRebuildFrameMs, this, [this] {
        // Cleared first, so that a line arriving from here on schedules its own pass.
        rebuildPending_ = false;
        followBuffer();
        if (autoScroll_) Q_EMIT scrollToBottomRequested();
    });
}

void RunLogPageState::followBuffer() {
    std::vector<ConsoleLogEntry> lines = visibleLines();
    // The buffer only drops its oldest lines and adds new ones, so with the
    // same filter the rows shown now are a run of the new ones' start once
    // the dropped ones are gone. Removing those and adding the rest keeps
    // the rows in view where they are: a reset would throw the list back to
    // its top while auto-scroll is off, and make every row anew.
    const quint64 first = lines.empty() ? std::numeric_limits<quint64>::max() : lines.front().sequence;
    // With sequences 5, 6, 7, 8 shown and 7, 8, 9 in the buffer, first is 7, dropped 2 and kept 2:
    // rows 0 to 1 go, then 9 is added as row 2. With no lines left, first is the largest value, so
    // the shown rows all count as dropped.
    size_t dropped = 0;
    while (dropped < visible_.size() && visible_[dropped].sequence < first) ++dropped;
    const size_t kept = visible_.size() - dropped;
    bool continues = kept <= lines.size();
    for (size_t i = 0; continues && i < kept; ++i) continues = visible_[dropped + i].sequence == lines[i].sequence;
    if (!continues) {
        beginResetModel();
        visible_ = std::move(lines);
        endResetModel();
        Q_EMIT linesChanged();
        return;
    }
    if (dropped > 0) {
        beginRemoveRows({}, 0, int(dropped) - 1);
        visible_.erase(visible_.begin(), visible_.begin() + std::ptrdiff_t(dropped));
        endRemoveRows();
    }
    if (lines.size() > kept) {
        // The removal has left kept rows, so the new ones start at that row; the last row given is
        // inclusive.
        beginInsertRows({}, int(kept), int(lines.size()) - 1);
        visible_.insert(visible_.end(), std::make_move_iterator(lines.begin() + std::ptrdiff_t(kept)),
                        std::make_move_iterator(lines.end()));
        endInsertRows();
    }
    if (dropped > 0 || lines.size() > kept) Q_EMIT linesChanged();
}

void RunLogPageState::rebuild() {
    // A timer already set still fires; its followBuffer() then only catches up with what came
    // since.
    rebuildPending_ = false;
    beginResetModel();
    visible_ = visibleLines();
    endResetModel();
    Q_EMIT linesChanged();
}

bool RunLogPageState::staging() const {
    // No current node counts as production.
    const auto& current = nodes().currentNode();
    return current && current->isTestNode();
}

QString RunLogPageState::environmentLabel() const {
    return staging() ? QStringLiteral("预发布") : QStringLiteral("生产");
}

QVariantMap RunLogPageState::environmentSheet() {
    const auto& current = nodes().currentNode();
    const bool onStaging = staging();
    // Filled in the same order as actions below, so the position picked in the sheet is the index
    // chooseStagingNode() needs.
    sheetNodes_.clear();
    for (const ServerNode& node : nodes().nodes()) {
        if (node.isTestNode()) sheetNodes_.append(node);
    }
    QString title = onStaging ? QStringLiteral("当前:预发布 · ") + current->name
                              : QStringLiteral("当前:生产 · ") + (current ? current->name : QStringLiteral("自动"));
    QStringList actions;
    for (const ServerNode& node : sheetNodes_) {
        actions << node.name + QStringLiteral("  ·  ") + hostOfUrl(node.appServerUrl);
    }
    const QString message = sheetNodes_.isEmpty()
                                ? QStringLiteral("暂无预发布节点")
                                : QStringLiteral("切换后持久生效,重启仍使用该节点,直到点击\"切回生产\"");
    return {{QStringLiteral("title"), title},
            {QStringLiteral("message"), message},
            {QStringLiteral("actions"), actions},
            {QStringLiteral("canReset"), onStaging}};
}

void RunLogPageState::chooseStagingNode(int index) { spawn(applyStagingNode(index), QStringLiteral("staging node")); }

void RunLogPageState::switchToProduction() { spawn(resetToProduction(), QStringLiteral("back to production")); }

QCoro::Task<void> RunLogPageState::applyStagingNode(int index) {
    if (index < 0 || index >= sheetNodes_.size()) co_return;
    // A copy, since opening the sheet again during the wait refills sheetNodes_.
    const ServerNode node = sheetNodes_[index];
    // The page may be closed during the wait; the token outlives it in the coroutine's frame and
    // is asked before any member is touched again.
    const auto alive = guard_.token();
    auto applying = nodes().applyStagingOverride(node);
    co_await std::move(applying);
    if (!alive) co_return;
    Q_EMIT toastRequested(QStringLiteral("已切换到预发布:") + node.name + QStringLiteral("(下次启动仍用此节点)"));
    Q_EMIT environmentChanged();
}

QCoro::Task<void> RunLogPageState::resetToProduction() {
    const auto alive = guard_.token();
    co_await nodes().resetToProduction();
    if (!alive) co_return;
    Q_EMIT toastRequested(QStringLiteral("已切回生产环境"));
    Q_EMIT environmentChanged();
}

}  // namespace qv::settings
