/*
 * Passes a link from one process to another over a local socket, one line per connection. The
 * listening side binds the socket of its slot, acknowledges a complete line and emits it as a
 * signal; the sending side tries the slot recorded in the last-active file, then the others, until
 * one acknowledges. Both sides build the socket name from the two folders and the slot, so they
 * meet only when constructed with the same folders. The slot is recorded only after listening has
 * succeeded.
 */
#include "ui/shell/link_handoff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSaveFile>
#include <QTimer>

#include "core/logging/im_logger.h"
#include "core/sdk/instance_scope.h"

namespace qv::ui {
namespace {

// The sender counts a link as delivered only once it has read exactly these bytes back, so both
// ends must agree on them.
const QByteArray kTaken = QByteArrayLiteral("ok\n");
constexpr int kSenderLimitMs = 10000;

}  // namespace

LinkHandoff::LinkHandoff(QString instancesFolder, QString runtimeFolder, QObject* parent)
    : QObject(parent), instancesFolder_(std::move(instancesFolder)), runtimeFolder_(std::move(runtimeFolder)) {
    // A short, fixed-length key: a socket's path has about a hundred bytes.
    key_ = QString::fromLatin1(
        QCryptographicHash::hash(QDir::cleanPath(instancesFolder_).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(16));
}

QString LinkHandoff::socketName(int slot) const {
    return runtimeFolder_ + QStringLiteral("/quorvane-links-%1-%2").arg(key_).arg(slot);
}

QString LinkHandoff::lastActiveFile() const { return instancesFolder_ + QStringLiteral("/last-active"); }

bool LinkHandoff::listen(int slot) {
    if (server_ || slot < 0) {
        return false;
    }
    // The folder has to exist before the socket file can be created in it.
    QDir().mkpath(runtimeFolder_);
    const QString name = socketName(slot);
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(this);
    // Links open pages in this user's session: no other user may send one.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        consoleLog(QStringLiteral("[LinkHandoff] cannot listen: ") + server->errorString());
        delete server;
        return false;
    }
    // Set only after success, so a failed call leaves the object free to try again, while a second
    // call after a success is refused.
    server_ = server;
    slot_ = slot;
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            // Deletion is deferred because aborting or disconnecting can emit this signal while
            // the read handler below is still using the socket.
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A sender that never finishes its line is not waited for.
            QTimer::singleShot(kSenderLimitMs, socket, [socket] { socket->abort(); });
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Bytes may arrive in pieces. Nothing is consumed before the newline is there, so
                // bytesAvailable measures the whole line so far.
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > kMaxLineBytes) {
                        consoleLog(QStringLiteral("[LinkHandoff] refused an over-long link"));
                        socket->abort();
                    }
                    return;
                }
                // The newline may have arrived but lie past the limit; the piece read then does
                // not end in one and the connection is dropped.
                const QByteArray line = socket->readLine(kMaxLineBytes + 1);
                if (!line.endsWith('\n')) {
                    socket->abort();
                    return;
                }
                socket->write(kTaken);
                // Closes only after the pending answer has been written, where abort would discard
                // it.
                socket->disconnectFromServer();
                Q_EMIT linkReceived(QString::fromUtf8(line.chopped(1)));
            });
        }
    });
    return true;
}

void LinkHandoff::markActive() {
    if (slot_ < 0) {
        return;
    }
    // The number replaces the old file only on commit, so a process forwarding at the same moment
    // reads the old slot or the new one, not half a write.
    QSaveFile file(lastActiveFile());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(slot_));
        file.commit();
    }
}

// Blocks the caller without needing an event loop. waitMs bounds each wait separately: connecting,
// writing and every read.
bool LinkHandoff::sendTo(int slot, const QByteArray& line, int waitMs) const {
    QLocalSocket socket;
    socket.connectToServer(socketName(slot));
    if (!socket.waitForConnected(waitMs)) {
        return false;
    }
    socket.write(line);
    if (!socket.waitForBytesWritten(waitMs)) {
        return false;
    }
    QByteArray answer;
    // The answer can come in parts, such as "o" and then "k\n". A timeout or a closed connection
    // ends the loop with too few bytes, which counts as not taken.
    while (answer.size() < kTaken.size() && socket.waitForReadyRead(waitMs)) {
        answer += socket.readAll();
    }
    return answer.startsWith(kTaken);
}

bool LinkHandoff::forward(const QString& link, int waitMs) const {
    const QByteArray line = link.toUtf8() + '\n';
    // The appended newline must be the only one: "a\nb" becomes four bytes with its first newline
    // at index 1, not 3, and is refused.
    if (line.contains('\n') && line.indexOf('\n') != line.size() - 1) {
        return false;  // not one line: no instance could read it as one link
    }
    // The size includes the newline, so of the 8193 bytes allowed the link itself may use 8192.
    if (line.size() > kMaxLineBytes) {
        return false;
    }
    QList<int> order;
    QFile last(lastActiveFile());
    if (last.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int slot = last.read(8).trimmed().toInt(&ok);
        // The file is only a hint: a missing, unreadable or out-of-range number changes the order,
        // and every slot is still in the list.
        if (ok && slot >= 0 && slot < InstanceScope::kMaxSlots) {
            order.append(slot);
        }
    }
    // With four slots and 2 recorded, the order is 2, 0, 1, 3.
    for (int slot = 0; slot < InstanceScope::kMaxSlots; ++slot) {
        if (!order.contains(slot)) {
            order.append(slot);
        }
    }
    for (const int slot : order) {
        // Only a socket file left by an instance is tried: the rest of the
        // slots cost nothing.
        if (QFile::exists(socketName(slot)) && sendTo(slot, line, waitMs)) {
            consoleLog(QStringLiteral("[LinkHandoff] link handed to the instance of slot %1").arg(slot));
            return true;
        }
    }
    return false;
}

}  // namespace qv::ui
