// The inbound frame path of the WebSocket client, from a text or binary
// frame through decoding, dispatch and the store writes it starts, fed one
// input at a time. The first byte chooses the frame kind.

#include "dispatch_target.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "core/base/spawn.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/preferences_store.h"
#include "data/db/im_database.h"
#include "im/ws/ws_client.h"
#include "platform/fake/fake_platform.h"

namespace qv::fuzz {
namespace {

// The store on a memory file system where there is one: the target is about
// the frame path, not the disk's flush time.
QString homeTemplate() {
    const QString shm = QStringLiteral("/dev/shm");
    return QDir(shm).exists() ? shm + QStringLiteral("/qv-dispatch-fuzz-XXXXXX") : QString();
}

struct Stack {
    Stack() : home(homeTemplate().isEmpty() ? QTemporaryDir() : QTemporaryDir(homeTemplate())) {
        qputenv("QUORVANE_HOME", home.path().toUtf8());
        platform = std::make_unique<platform::FakePlatform>(home.path().toStdString());
        ChatSdk::initialize(SdkConfiguration{});
        PreferencesBackend::instance().setScope(QStringLiteral("fuzz_"), home.filePath(QStringLiteral("prefs.json")));
        PreferencesStore::backend().setString(QStringLiteral("userId"), QStringLiteral("10001"));
        db = std::make_unique<ImDatabase>();
        bool opened = false;
        auto open = [](ImDatabase* d, bool* done) -> QCoro::Task<void> {
            co_await d->switchUser(QStringLiteral("10001"));
            *done = true;
        };
        spawn(open(db.get(), &opened), QStringLiteral("fuzz store"));
        while (!opened) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        client = std::make_unique<WsClient>(db.get());
    }

    QTemporaryDir home;
    std::unique_ptr<platform::FakePlatform> platform;
    std::unique_ptr<ImDatabase> db;
    std::unique_ptr<WsClient> client;
};

Stack& stack() {
    static Stack instance;
    return instance;
}

}  // namespace

void feedFrame(const uint8_t* data, size_t size) {
    Stack& s = stack();
    if (size == 0) {
        return;
    }
    const bool binary = (data[0] & 1) != 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (binary) {
        spawn(s.client->onBinaryFrame(bytes), QStringLiteral("fuzz binary frame"));
    } else {
        spawn(s.client->onTextFrame(QString::fromUtf8(bytes)), QStringLiteral("fuzz text frame"));
    }
}

void settle() {
    Stack& s = stack();
    QCoreApplication::processEvents();
    for (int i = 0; i < 200 && s.client->pendingPersistence() > 0; ++i) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

}  // namespace qv::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qv::fuzz::feedFrame(data, size);
    qv::fuzz::settle();
    return 0;
}
