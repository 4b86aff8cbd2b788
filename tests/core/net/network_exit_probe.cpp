// A process that leaves requests waiting when it ends, the way the client
// does with an object that lives for the process: an HTTP client and a
// bare manager, each with a request that the server never answers. After
// the application is gone it prints how many network threads still run.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "core/net/http_client.h"
#include "core/net/network_manager.h"

namespace {

// Held for the whole process, as the client's long-lived objects are.
qv::HttpClient* client = nullptr;
QCoro::Task<qv::HttpOutcome>* waiting = nullptr;

int networkThreads() {
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QNetworkAccessM")) {
            ++count;
        }
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    {
        QCoreApplication app(argc, argv);
        QTcpServer silent;  // takes connections and never answers
        if (!silent.listen(QHostAddress::LocalHost, 0)) {
            return 2;
        }
        int connections = 0;
        QObject::connect(&silent, &QTcpServer::newConnection, [&] {
            while (silent.nextPendingConnection()) {
                if (++connections == 2) {
                    app.quit();
                }
            }
        });
        const QString url = QStringLiteral("http://127.0.0.1:%1/never").arg(silent.serverPort());

        client = new qv::HttpClient(qv::HttpClientOptions{});
        auto request = std::make_shared<qv::HttpRequest>();
        request->path = url;
        waiting = new QCoro::Task<qv::HttpOutcome>(client->send(request));
        qv::OwnedNetworkManager::make()->get(QNetworkRequest(QUrl(url)));

        QTimer::singleShot(10'000, &app, [&app] { app.exit(3); });
        if (const int code = app.exec(); code != 0) {
            return code;
        }
    }
    // A stopped thread leaves the process's list a moment after it returns
    // from its work; one that still runs stays there.
    int threads = networkThreads();
    for (int i = 0; i < 100 && threads > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        threads = networkThreads();
    }
    std::cout << "network threads after the application: " << threads << std::endl;
    // The answer is given. What the unfinished requests hold cannot be freed
    // once their thread is stopped, and no one needs it freed: end here.
    std::_Exit(0);
}
