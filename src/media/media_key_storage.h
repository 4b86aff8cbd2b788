#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// Where the media key set is kept: protected storage, with the plain
// entries an older store left (read once, then removed).
class MediaKeyStorage {
public:
    virtual ~MediaKeyStorage() = default;
    virtual std::optional<QString> readProtected(const QString& name) = 0;
    virtual void writeProtected(const QString& name, const QString& text) = 0;
    // A plain preference entry (the form before protected storage).
    virtual QCoro::Task<std::optional<QString>> readPlain(QString key) = 0;
    virtual QCoro::Task<void> removePlain(QString key) = 0;
    // An entry of the legacy preference file of an older client.
    virtual std::optional<QString> readLegacy(const QString& key) = 0;
};

// The storage of the process's key service until the application attaches
// the device's: nothing is read, and nothing written is kept.
class NoMediaKeyStorage final : public MediaKeyStorage {
public:
    std::optional<QString> readProtected(const QString&) override { return std::nullopt; }
    void writeProtected(const QString&, const QString&) override {}
    QCoro::Task<std::optional<QString>> readPlain(QString) override { co_return std::nullopt; }
    QCoro::Task<void> removePlain(QString) override { co_return; }
    std::optional<QString> readLegacy(const QString&) override { return std::nullopt; }
};

// The device's protected storage and the client's preferences.
class DeviceMediaKeyStorage final : public MediaKeyStorage {
public:
    std::optional<QString> readProtected(const QString& name) override;
    void writeProtected(const QString& name, const QString& text) override;
    QCoro::Task<std::optional<QString>> readPlain(QString key) override;
    QCoro::Task<void> removePlain(QString key) override;
    std::optional<QString> readLegacy(const QString& key) override;
};

}  // namespace qv
