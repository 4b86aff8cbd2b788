#pragma once

// What the deep-link dispatch opened, recorded; the profile a test sets is
// the answer to every profile request.

#include <QList>
#include <QPair>
#include <QStringList>

#include "ui/shell/deep_links.h"

namespace qv::test {

struct FakeDeepLinkTargets : ui::DeepLinkTargets {
    QStringList reported;
    QStringList profileRequests;
    QList<QPair<QVariantMap, QString>> userPages;
    QStringList groupPages;
    int callChecks = 0;
    QVariantMap profileAnswer;

    void reportActive(QString bindingUid) override { reported.append(bindingUid); }
    QCoro::Task<QVariantMap> getUserProfile(QString userId) override {
        profileRequests.append(userId);
        QVariantMap answer = profileAnswer;  // co_return of the member would move it away
        co_return answer;
    }
    void showUserDetail(QVariantMap user, QString userId) override { userPages.append({user, userId}); }
    void showGroupInvite(QString code) override { groupPages.append(code); }
    void checkPendingCall() override { ++callChecks; }
};

}  // namespace qv::test
