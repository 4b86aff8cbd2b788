#pragma once

// The key set's storage in memory: the protected, plain and legacy entries
// by name, each write and removal recorded.

#include <QMap>
#include <QStringList>

#include "media/media_key_storage.h"

namespace qv::test {

struct FakeMediaKeyStorage : MediaKeyStorage {
    QMap<QString, QString> protectedEntries;
    QMap<QString, QString> plainEntries;
    QMap<QString, QString> legacyEntries;
    // "write <name>" and "remove <key>", in order.
    QStringList changes;

    std::optional<QString> readProtected(const QString& name) override { return find(protectedEntries, name); }
    void writeProtected(const QString& name, const QString& text) override {
        changes << QStringLiteral("write ") + name;
        protectedEntries.insert(name, text);
    }
    QCoro::Task<std::optional<QString>> readPlain(QString key) override {
        std::optional<QString> text = find(plainEntries, key);
        co_return text;
    }
    QCoro::Task<void> removePlain(QString key) override {
        changes << QStringLiteral("remove ") + key;
        plainEntries.remove(key);
        legacyEntries.remove(key);
        co_return;
    }
    std::optional<QString> readLegacy(const QString& key) override { return find(legacyEntries, key); }

private:
    static std::optional<QString> find(const QMap<QString, QString>& entries, const QString& name) {
        const auto it = entries.find(name);
        return it == entries.end() ? std::nullopt : std::optional<QString>(*it);
    }
};

}  // namespace qv::test
