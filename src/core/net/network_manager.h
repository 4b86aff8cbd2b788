#pragma once

#include <QNetworkAccessManager>
#include <QPointer>

namespace qv {

// A network access manager that cannot outlive the application. Each
// manager runs a network thread; one still alive when the process exits
// (held by a request that never finished, or by an object that lives for
// the process) keeps that thread working through the exit, where it meets
// what exit has already destroyed. Made as a child of the application, the
// manager is deleted with it and its thread stopped first; the owner
// deletes it earlier as usual.
class OwnedNetworkManager {
public:
    OwnedNetworkManager();
    ~OwnedNetworkManager();
    OwnedNetworkManager(const OwnedNetworkManager&) = delete;
    OwnedNetworkManager& operator=(const OwnedNetworkManager&) = delete;

    QNetworkAccessManager* get() const { return manager_.data(); }
    QNetworkAccessManager* operator->() const { return manager_.data(); }
    QNetworkAccessManager& operator*() const { return *manager_; }

    // A manager for the caller to delete, a child of the application when
    // made on its thread.
    static QNetworkAccessManager* make();

private:
    QPointer<QNetworkAccessManager> manager_;
};

}  // namespace qv
