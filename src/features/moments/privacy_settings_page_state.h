#pragma once

#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "features/moments/moment_service.h"
#include "features/moments/moments_visibility.h"

namespace qv {

class WsClient;

// "隐私": the range of one's posts that others may read. The choice shows
// at once; a refused save puts the previous one back. Taps while a save
// runs are ignored.
class PrivacySettingsPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(int selected READ selected NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QStringList labels READ labels CONSTANT)

public:
    explicit PrivacySettingsPageState(QObject* parent = nullptr, MomentService* service = nullptr,
                                      WsClient* ws = nullptr);

    int selected() const { return int(selected_); }
    bool loading() const { return loading_; }
    bool saving() const { return saving_; }
    QStringList labels() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void select(int value);

    QCoro::Task<void> loadMomentsVisibility();
    QCoro::Task<void> selectMomentsVisibility(MomentsVisibility value);

Q_SIGNALS:
    void changed();
    void toastRequested(const QString& message, const QString& type);

private:
    MomentService& service_;
    WsClient* ws_;
    MomentsVisibility selected_ = MomentsVisibility::forever;
    bool loading_ = true;
    bool saving_ = false;
};

}  // namespace qv
