#pragma once

// The account's server calls for tests: each call recorded, answered by
// the function the test sets (one left unset answers a failure map); the
// version line the test sets.

#include <QList>
#include <QPair>
#include <functional>

#include "features/account/account_server.h"

namespace qv::test {

struct FakeAccountServer : AccountServer {
    QList<QPair<QString, QString>> logins;  // (username, password)
    QList<AuthApi::Registration> registrations;
    std::function<QCoro::Task<QVariantMap>(QString username, QString password)> loginAnswer;
    std::function<QCoro::Task<QVariantMap>(AuthApi::Registration)> registerAnswer;

    QCoro::Task<QVariantMap> login(QString username, QString password) override {
        logins.append({username, password});
        if (loginAnswer) return loginAnswer(std::move(username), std::move(password));
        return failed();
    }
    QCoro::Task<QVariantMap> registerUser(AuthApi::Registration registration) override {
        registrations.append(registration);
        if (registerAnswer) return registerAnswer(std::move(registration));
        return failed();
    }

private:
    static QCoro::Task<QVariantMap> failed() { co_return QVariantMap{{QStringLiteral("success"), false}}; }
};

struct FakeProgramVersion : ProgramVersion {
    std::optional<std::pair<QString, QString>> answer;
    std::optional<std::pair<QString, QString>> versionAndBuild() override { return answer; }
};

}  // namespace qv::test
