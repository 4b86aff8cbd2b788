#include "core/net/network_manager.h"

#include <QCoreApplication>
#include <QThread>

namespace qv {

QNetworkAccessManager* OwnedNetworkManager::make() {
    QCoreApplication* app = QCoreApplication::instance();
    // A parent must live on the child's thread: managers made elsewhere
    // stay without one.
    const bool onAppThread = app && app->thread() == QThread::currentThread();
    return new QNetworkAccessManager(onAppThread ? app : nullptr);
}

OwnedNetworkManager::OwnedNetworkManager() : manager_(make()) {}

OwnedNetworkManager::~OwnedNetworkManager() { delete manager_.data(); }

}  // namespace qv
