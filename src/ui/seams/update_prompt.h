#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantMap>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/base/life_guard.h"

class QQmlEngine;
class QJSEngine;

namespace qv::ui {

class UpdateCheck;

// The update dialog as pages below the settings feature reach it: the
// window that hosts the dialog listens to showRequested.
class UpdatePrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static UpdatePrompt& instance();
    static UpdatePrompt* create(QQmlEngine*, QJSEngine*);
    explicit UpdatePrompt(QObject* parent);

    Q_INVOKABLE void show(const QVariantMap& info) { Q_EMIT showRequested(info); }

Q_SIGNALS:
    void showRequested(const QVariantMap& info);
};

// The version label of the conversation list header: "1.0.2(15)", a red
// dot while a newer version exists (a silent check when the page opens),
// and the manual check of a tap, through the update check of its engine's
// page services (none: no update found).
class VersionLabelState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString versionLabel READ versionLabel NOTIFY changed)
    Q_PROPERTY(bool hasUpdate READ hasUpdate NOTIFY changed)

public:
    explicit VersionLabelState(QObject* parent = nullptr);

    QString versionLabel() const { return versionLabel_; }
    bool hasUpdate() const { return hasUpdate_; }

    Q_INVOKABLE void checkManually();
    QCoro::Task<void> loadVersion();
    QCoro::Task<void> checkOnOpen(std::shared_ptr<UpdateCheck> updates);
    QCoro::Task<void> checkManuallyTask(std::shared_ptr<UpdateCheck> updates);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    QString versionLabel_;
    bool hasUpdate_ = false;
    LifeGuard guard_;
};

}  // namespace qv::ui
