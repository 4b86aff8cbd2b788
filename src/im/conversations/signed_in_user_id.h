#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/sdk/preferences_store.h"
#include "core/sdk/secure_storage.h"

namespace qv {

// The signed-in user's id, as the sign-in left it; none before one.
class SignedInUserId {
public:
    virtual ~SignedInUserId() = default;
    virtual QCoro::Task<std::optional<QString>> read() = 0;
};

// The id the preferences keep.
class PreferencesUserId final : public SignedInUserId {
public:
    QCoro::Task<std::optional<QString>> read() override { return prefsGetString(QStringLiteral("userId")); }
};

// The id the sign-in keeps in protected storage, else the preferences'
// copy; none when neither can be read.
class ProtectedUserId final : public SignedInUserId {
public:
    QCoro::Task<std::optional<QString>> read() override {
        QString id;
        try {
            id = SecureStorage::instance().readUserId().value_or(QString());
            if (id.isEmpty()) {
                id = PreferencesStore::backend().getString(QStringLiteral("userId")).value_or(QString());
            }
        } catch (...) {
            id.clear();
        }
        if (id.isEmpty()) co_return std::nullopt;
        co_return id;
    }
};

// A page with no services installed, tests that need none: nobody signed
// in, so nothing is sent in their name.
class NoSignedInUserId final : public SignedInUserId {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
};

}  // namespace qv
