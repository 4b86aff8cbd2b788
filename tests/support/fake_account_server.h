/*
 * Stands in for the account server, the sign-out after a deletion and the program version. A
 * server call first stores its arguments in the list for its kind, then passes them on to the
 * test's answer function and returns that function's task, or the shared failure task. Tests set
 * the answers before the code under test runs and read the lists afterwards.
 */
#pragma once

// The account's server calls for tests: each call recorded, answered by
// the function the test sets (one left unset answers a failure map); the
// version line the test sets.

#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>

#include "features/account/account_server.h"

namespace qv::test {

struct FakeAccountServer : AccountServer {
    QList<QPair<QString, QString>> logins;  // (username, password)
    QList<AuthApi::Registration> registrations;
    std::function<QCoro::Task<QVariantMap>(QString username, QString password)> loginAnswer;
    std::function<QCoro::Task<QVariantMap>(AuthApi::Registration)> registerAnswer;
    QList<QPair<QString, QString>> passwordChanges;  // (new, old)
    QStringList deletions;                           // the passwords given
    std::function<QCoro::Task<QVariantMap>(QString newPassword, QString oldPassword)> changePasswordAnswer;
    std::function<QCoro::Task<QVariantMap>(QString password)> deleteAnswer;

    QCoro::Task<QVariantMap> login(QString username, QString password) override {
        // Recorded before the answer is chosen, so failed calls are listed too, and before the
        // arguments are moved away below.
        logins.append({username, password});
        // The answer's task is returned as it is, without co_await, so the test decides when the
        // caller resumes.
        if (loginAnswer) return loginAnswer(std::move(username), std::move(password));
        return failed();
    }
    QCoro::Task<QVariantMap> registerUser(AuthApi::Registration registration) override {
        registrations.append(registration);
        if (registerAnswer) return registerAnswer(std::move(registration));
        return failed();
    }
    QCoro::Task<QVariantMap> changePassword(QString newPassword, QString oldPassword) override {
        // The pair keeps the parameter order: changePassword("b", "a") is stored as ("b", "a"),
        // new password first.
        passwordChanges.append({newPassword, oldPassword});
        if (changePasswordAnswer) return changePasswordAnswer(std::move(newPassword), std::move(oldPassword));
        return failed();
    }
    QCoro::Task<QVariantMap> deleteAccount(QString password) override {
        deletions.append(password);
        if (deleteAnswer) return deleteAnswer(std::move(password));
        return failed();
    }
    QList<AuthApi::ProfileUpdate> profileUpdates;
    std::function<QCoro::Task<QVariantMap>(AuthApi::ProfileUpdate)> profileAnswer;
    QCoro::Task<QVariantMap> updateProfile(AuthApi::ProfileUpdate update) override {
        profileUpdates.append(update);
        if (profileAnswer) return profileAnswer(std::move(update));
        return failed();
    }

private:
    // A coroutine of its own, because a function that uses co_return cannot also return a ready
    // task with a plain return as the overrides do.
    static QCoro::Task<QVariantMap> failed() { co_return QVariantMap{{QStringLiteral("success"), false}}; }
};

// Counts the sign-outs after a deletion.
struct FakeAccountSignOut : AccountSignOut {
    int signOuts = 0;
    QCoro::Task<void> signOutAfterDeletion() override {
        ++signOuts;
        co_return;
    }
};

struct FakeProgramVersion : ProgramVersion {
    // Empty until the test sets it, so versionAndBuild() answers nullopt by default.
    std::optional<std::pair<QString, QString>> answer;
    std::optional<std::pair<QString, QString>> versionAndBuild() override { return answer; }
};

}  // namespace qv::test
