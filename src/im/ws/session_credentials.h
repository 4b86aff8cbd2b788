#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// The account a connection signs in as and acts for: its user id and its
// session token.
class SessionCredentials {
public:
    virtual ~SessionCredentials() = default;
    // The signed-in user's id as it stands now (the store's writes and the
    // read points go out in its name); empty while nobody is signed in.
    virtual QString userId() = 0;
    // The id the sign-in sequence authenticates as.
    virtual QCoro::Task<QString> signInUserId() = 0;
    // The token used when connect() is not given one; none without one.
    // Throws when it cannot be read.
    virtual std::optional<QString> token() = 0;
};

// The account this process keeps: the preference "userId", the user and the
// token in protected storage (a legacy token moved there on first read).
class StoredSessionCredentials final : public SessionCredentials {
public:
    QString userId() override;
    // The protected store's user, else the preference's; the preference is
    // brought in line with the stored one.
    QCoro::Task<QString> signInUserId() override;
    std::optional<QString> token() override;
};

}  // namespace qv
