#pragma once

#include <QObject>
#include <QString>

namespace qv {

// The update prompt of a forced update (a login refused with the update
// marker, or a forced logout with an update reason), as the view shows it.
class ForcedUpdatePrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(QString updateUrl READ updateUrl NOTIFY changed)
    Q_PROPERTY(bool inAppUpdate READ inAppUpdate NOTIFY changed)
    Q_PROPERTY(bool forceUpdate READ forceUpdate NOTIFY changed)
public:
    static ForcedUpdatePrompt& instance();
    explicit ForcedUpdatePrompt(QObject* parent = nullptr) : QObject(parent) {}

    bool shown() const { return shown_; }
    QString notes() const { return notes_; }
    QString updateUrl() const { return updateUrl_; }
    bool inAppUpdate() const { return inAppUpdate_; }
    bool forceUpdate() const { return forceUpdate_; }

    void show(const QString& notes, const QString& updateUrl, bool inAppUpdate, bool forceUpdate = true);
    // A forced-logout reason "force_update|url|message|forceUpdate|inAppUpdate".
    void showForReason(const QString& reason);
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    bool shown_ = false;
    QString notes_;
    QString updateUrl_;
    bool inAppUpdate_ = true;
    bool forceUpdate_ = true;
};

}  // namespace qv
