#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVariantList>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"
#include "core/logging/console_log_buffer.h"
#include "core/net/server_node.h"

namespace qv {
class NodeService;
}

namespace qv::settings {

// "09:05:03.042": the time text of a run-log line.
QString formatLogTime(const QDateTime& time);
// The colour a run-log line is drawn in ("#RRGGBB"), from the words and
// glyphs it holds.
QString logLineColour(const QString& text);
// The same, from the line's text already in lower case.
QString logLineColourOfLower(const QString& lower);
// The host of a URL, or the text unchanged when it is no URL with a host.
QString hostOfUrl(const QString& url);

// The run-log page: the console lines as they arrive, narrowed by a filter
// that ignores letter case, with copy, clear and the switch between the
// production and the staging nodes. Lines arriving in a burst are shown
// once per frame, as rows removed at the start and added at the end (the
// rows in view stay); a filter keystroke rebuilds at once.
class RunLogPageState : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    Q_PROPERTY(bool autoScroll READ autoScroll WRITE setAutoScroll NOTIFY autoScrollChanged)
    Q_PROPERTY(int count READ count NOTIFY linesChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY linesChanged)
    Q_PROPERTY(bool staging READ staging NOTIFY environmentChanged)
    Q_PROPERTY(QString environmentLabel READ environmentLabel NOTIFY environmentChanged)

public:
    enum Role { TimeTextRole = Qt::UserRole + 1, TextRole, ColourRole };
    static constexpr int kRebuildFrameMs = 16;

    explicit RunLogPageState(QObject* parent = nullptr);
    // Tests: another buffer and node service than the process's.
    RunLogPageState(ConsoleLogBuffer* buffer, NodeService* nodes, QObject* parent = nullptr);
    ~RunLogPageState() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString filterText() const { return filter_; }
    void setFilterText(const QString& text);
    bool autoScroll() const { return autoScroll_; }
    void setAutoScroll(bool on);
    int count() const { return int(visible_.size()); }
    QString countText() const;

    // The lines the filter lets through, oldest first, from the buffer as
    // it is now.
    std::vector<ConsoleLogEntry> visibleLines() const;
    // "[time] text\n" per visible line; empty when there is none.
    Q_INVOKABLE QString copyText() const;
    Q_INVOKABLE int visibleLineCount() const { return int(visibleLines().size()); }
    // One line as a long press copies it.
    Q_INVOKABLE QString lineCopyText(int row) const;
    Q_INVOKABLE void clear();

    bool staging() const;
    QString environmentLabel() const;
    // The environment sheet, as the node service stands at the moment it
    // opens: {title, message, actions: [text], canReset}.
    Q_INVOKABLE QVariantMap environmentSheet();
    // The staging node at that position of the sheet shown last.
    Q_INVOKABLE void chooseStagingNode(int index);
    Q_INVOKABLE void switchToProduction();

    QCoro::Task<void> applyStagingNode(int index);
    QCoro::Task<void> resetToProduction();

Q_SIGNALS:
    void filterTextChanged();
    void autoScrollChanged();
    void linesChanged();
    void environmentChanged();
    // The view jumps to its last line (after the frame that shows it).
    void scrollToBottomRequested();
    void toastRequested(const QString& text);

private:
    void onLogsChanged();
    void rebuild();
    // The rows brought up to the buffer row by row (filter unchanged).
    void followBuffer();
    NodeService& nodes() const;

    ConsoleLogBuffer* buffer_;
    NodeService* nodes_;
    int listenerId_ = 0;
    QString filter_;
    bool autoScroll_ = true;
    bool rebuildPending_ = false;
    std::vector<ConsoleLogEntry> visible_;
    QList<ServerNode> sheetNodes_;  // the staging nodes of the sheet shown last
    LifeGuard guard_;
};

}  // namespace qv::settings
