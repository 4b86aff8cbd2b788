#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/sdk/preferences_store.h"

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

// A page with no services installed, tests that need none: nobody signed
// in, so nothing is sent in their name.
class NoSignedInUserId final : public SignedInUserId {
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::nullopt; }
};

}  // namespace qv
