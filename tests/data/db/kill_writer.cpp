// Child process of the kill tests: writes batches of messages through the
// store and prints "committed N" after batch N has been committed, until it
// is killed. With "outbox" as a third argument it instead sends one outbox
// row while the database thread is kept busy, prints "sent" once the save
// has been called and waits to be killed before the store's write.

#include <QCoreApplication>
#include <cstdio>

#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "data/db/im_database.h"
#include "platform/fake/fake_platform.h"

namespace {

QCoro::Task<void> writeForever(qv::ImDatabase* db, QString user, int rowsPerBatch) {
    co_await db->switchUser(user);
    for (int batch = 1;; ++batch) {
        QVariantList rows;
        rows.reserve(rowsPerBatch);
        for (int i = 0; i < rowsPerBatch; ++i) {
            rows << QVariantMap{{QStringLiteral("id"), QStringLiteral("b%1-%2").arg(batch).arg(i)},
                                {QStringLiteral("conversationId"), QStringLiteral("k%1").arg(i % 7)},
                                {QStringLiteral("senderId"), QStringLiteral("writer")},
                                {QStringLiteral("content"), QString(64, QLatin1Char('x'))},
                                {QStringLiteral("seqId"), batch * 100000 + i},
                                {QStringLiteral("createdAt"), batch}};
        }
        co_await db->messages().upsertMessages(rows);
        std::printf("committed %d\n", batch);
        std::fflush(stdout);
    }
}

QCoro::Task<void> sendWhileBusy(qv::ImDatabase* db, QString user) {
    co_await db->switchUser(user);
    auto handle = co_await db->getDatabase();
    // Held for good: the row's store write never gets its turn.
    static qv::db::DbExclusiveLease busy;
    busy = co_await handle->lease();
    qv::spawn(db->outbox().savePendingMessage(QStringLiteral("cid-killed"), QStringLiteral("conv-k"),
                                              QStringLiteral("刚按下回车"), 0, QStringLiteral("{}")),
              QStringLiteral("outbox row"));
    std::printf("sent\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: kill_writer <home> <user>\n");
        return 2;
    }
    qv::platform::FakePlatform platform(argv[1]);
    qv::ChatSdk::initialize(qv::SdkConfiguration{});
    qv::ImDatabase db;
    if (argc > 3 && QByteArray(argv[3]) == "outbox") {
        qv::spawn(sendWhileBusy(&db, QString::fromUtf8(argv[2])), QStringLiteral("sender"));
    } else {
        qv::spawn(writeForever(&db, QString::fromUtf8(argv[2]), 500), QStringLiteral("writer"));
    }
    return app.exec();
}
