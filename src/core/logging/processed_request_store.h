#pragma once

#include <QHash>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// "abcd...wxyz" for texts longer than 8 characters; shorter ones unchanged.
QString maskIdentifier(const QString& text);

// The log-pull request ids handled in the last 7 days, so that a repeated
// command is answered from what was stored instead of being run again.
// Persisted as one JSON object {id: handled-at ms} in the preferences; the
// map is loaded once per process, on first use, and entries older than the
// window are dropped at that load. Failures are printed and absorbed: a
// damaged value behaves as an empty store.
class ProcessedRequestStore {
public:
    static constexpr qint64 kKeepMs = 7LL * 24 * 60 * 60 * 1000;
    static inline const QString kPreferenceKey = QStringLiteral("debug_log_processed_ids");

    static ProcessedRequestStore& instance();
    ProcessedRequestStore() = default;

    QCoro::Task<bool> isProcessed(QString requestId);
    QCoro::Task<void> markProcessed(QString requestId);
    QCoro::Task<void> load();
    QCoro::Task<void> persist();

    bool loaded() const { return map_.has_value(); }

private:
    // Loading runs on the preferences' synchronous backend, in one go on the
    // UI thread: two first uses cannot interleave and lose a mark.
    void loadNow();
    void persistNow();

    std::optional<QHash<QString, qint64>> map_;
};

}  // namespace qv
