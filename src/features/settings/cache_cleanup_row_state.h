#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

namespace qv::settings {

class CacheCleanupService;

// The settings row "清空缓存": the size of what a clean-up removes, and the
// clean-up with its answers (cleared: the size again; files in use: the
// restart question; anything else: the failure text).
class CacheCleanupRowState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY sizeTextChanged)
    Q_PROPERTY(QString trailingText READ trailingText NOTIFY sizeTextChanged)
    Q_PROPERTY(QString confirmText READ confirmText NOTIFY sizeTextChanged)

public:
    explicit CacheCleanupRowState(QObject* parent = nullptr);
    CacheCleanupRowState(std::shared_ptr<CacheCleanupService> service, QObject* parent = nullptr);
    // A size computation still running stops: the page holding the row is gone.
    ~CacheCleanupRowState() override;

    // The clean-up the row measures and runs, handed once (the view's
    // element hands its engine's).
    void attach(std::shared_ptr<CacheCleanupService> service) {
        if (service) service_ = std::move(service);
    }

    QString sizeText() const { return sizeText_; }
    QString trailingText() const { return sizeText_.isEmpty() ? QStringLiteral("计算中...") : sizeText_; }
    QString confirmText() const { return QStringLiteral("确定要清空缓存吗？（") + sizeText_ + QStringLiteral("）"); }

    // A computation still running is cancelled; only the newest answers.
    Q_INVOKABLE void refreshSize();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void restart();
    // A failure the helper of the last restart left behind, once.
    Q_INVOKABLE QString takeHelperFailure();

    QCoro::Task<void> refreshSizeTask();
    QCoro::Task<void> clearTask();
    QCoro::Task<void> restartTask();

    static inline const QString kDeleteFailed = QStringLiteral("无法删除缓存目录，请检查目录权限后重试。");
    static inline const QString kLaunchFailed = QStringLiteral("无法启动缓存清理程序，请稍后重试。");

Q_SIGNALS:
    void sizeTextChanged();
    void restartRequested();
    void failed(const QString& message);

private:
    // Held by each call for as long as it runs; throws when none was
    // handed, which each call answers as a failed read or clean-up.
    std::shared_ptr<CacheCleanupService> service() const;

    std::shared_ptr<CacheCleanupService> service_;
    QString sizeText_;
    // The flag of the computation running now.
    std::shared_ptr<std::atomic<bool>> sizeCancel_;
    LifeGuard guard_;
};

}  // namespace qv::settings
