/*
 * Turns the asynchronous jobs of QtKeychain into plain blocking calls. read, write and remove
 * build a job with service_ and the name as its key, let runJob spin a local event loop until it
 * finishes, and then judge job->error(). Other events of the calling thread are handled meanwhile,
 * so its code can be re-entered during a call.
 */
#include "platform/linux/keyring_protected_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

#include "platform/platform_error.h"

namespace qv::platform {
namespace {

// Runs a keychain job to its end; the job deletes itself afterwards.
void runJob(QKeychain::Job* job) {
    QEventLoop loop;
    // Must be connected before the start, or the loop could wait for a signal that has already
    // gone by.
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
}

}  // namespace

KeyringProtectedStore::KeyringProtectedStore(std::string service) : service_(std::move(service)) {}

bool KeyringProtectedStore::available() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        return false;
    }
    // Looks only at names that have an owner now; either one is enough.
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value() ||
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.kwalletd5")).value();
}

std::optional<std::string> KeyringProtectedStore::read(const std::string& name) {
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(name));
    runJob(job);
    // A missing entry is an ordinary answer. Other errors throw, so that a refused or locked
    // keyring is not mistaken for a secret that was never stored.
    if (job->error() == QKeychain::EntryNotFound) {
        return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        throw PlatformError("keyring read failed: " + job->errorString().toStdString());
    }
    return job->textData().toStdString();
}

void KeyringProtectedStore::write(const std::string& name, const std::string& value) {
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(name));
    job->setTextData(QString::fromStdString(value));
    runJob(job);
    if (job->error() != QKeychain::NoError) {
        throw PlatformError("keyring write failed: " + job->errorString().toStdString());
    }
}

void KeyringProtectedStore::remove(const std::string& name) {
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdString(service_));
    job->setKey(QString::fromStdString(name));
    runJob(job);
    // Removing a name that is not there counts as done.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        throw PlatformError("keyring delete failed: " + job->errorString().toStdString());
    }
}

}  // namespace qv::platform
