// A second process for the store tests: writes the shared files of the
// login page's store from outside the test process.
//
//   hammer <prefix> <count>   records <prefix><n> for each n and removes
//                             every even one again once the next is in
//   rewrite                   upserts a large account list without end
#include <QCoreApplication>
#include <QTextStream>

#include "features/account/account_file_store.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    qv::SavedAccountsService store;
    if (args.value(1) == QLatin1String("hammer")) {
        const QString prefix = args.value(2);
        const int count = args.value(3).toInt();
        for (int n = 0; n < count; ++n) {
            store.recordActiveSession(prefix + QString::number(n));
            if (n % 2 == 1) {
                store.removeActiveSession(prefix + QString::number(n - 1));
            }
        }
        return 0;
    }
    if (args.value(1) == QLatin1String("rewrite")) {
        QTextStream(stdout) << "ready" << Qt::endl;
        for (qint64 round = 0;; ++round) {
            for (int n = 0; n < 50; ++n) {
                qv::SavedAccount account;
                account.userId = QString::number(n);
                account.username = QString(400, QLatin1Char('a' + n % 26));
                account.displayName = QString::number(round);
                account.lastLoginAt = QDateTime::currentDateTime();
                store.upsertAccount(account);
            }
        }
    }
    return 2;
}
