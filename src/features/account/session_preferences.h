#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// The preferences a session writes at sign-in (its user and profile) and
// removes at sign-out.
class SessionPreferences {
public:
    virtual ~SessionPreferences() = default;
    virtual std::optional<QString> preference(QString key) = 0;
    virtual QCoro::Task<void> setPreference(QString key, QString value) = 0;
    virtual QCoro::Task<void> removePreferences(QStringList keys) = 0;
};

// The process's preferences file.
class StoredSessionPreferences final : public SessionPreferences {
public:
    std::optional<QString> preference(QString key) override;
    QCoro::Task<void> setPreference(QString key, QString value) override;
    QCoro::Task<void> removePreferences(QStringList keys) override;
};

}  // namespace qv
