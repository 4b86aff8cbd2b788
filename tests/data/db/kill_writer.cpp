// Child process of the kill test: writes batches of messages through the
// store and prints "committed N" after batch N has been committed, until it
// is killed.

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
            rows << QVariantMap{
                {QStringLiteral("id"), QStringLiteral("b%1-%2").arg(batch).arg(i)},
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
    qv::spawn(writeForever(&db, QString::fromUtf8(argv[2]), 500), QStringLiteral("writer"));
    return app.exec();
}
