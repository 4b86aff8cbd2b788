#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace qv::ui {

// Links between the instances of the client on this computer. A link given
// to a start of the program (the desktop opens its schemes that way) goes
// to the instance the user was in last, which shows it; only a start
// without a running instance to take it goes on as a client of its own.
//
// Each instance listens on a local socket of its slot in the user's runtime
// folder, named after the instances folder, so that clients on another
// home never see each other's links. The slot of the instance last active
// is written to "last-active" in the instances folder.
class LinkHandoff : public QObject {
    Q_OBJECT

public:
    // A link is one line of UTF-8; longer lines are not read.
    static constexpr int kMaxLineBytes = 4 * 2048 + 1;

    LinkHandoff(QString instancesFolder, QString runtimeFolder, QObject* parent = nullptr);

    // The local socket of the slot.
    QString socketName(int slot) const;

    // Takes the links sent to the slot's socket (linkReceived). The slot is
    // this process's own, so a socket file left there by an instance that
    // ended without closing it is removed first. False when it cannot listen.
    bool listen(int slot);
    // This instance is the one the user was in last.
    void markActive();

    // Sends the link to a running instance: the one last active first, then
    // every other slot in order. True once one has taken it. Each attempt
    // waits at most waitMs for the instance's answer.
    bool forward(const QString& link, int waitMs = 3000) const;

Q_SIGNALS:
    void linkReceived(const QString& link);

private:
    bool sendTo(int slot, const QByteArray& line, int waitMs) const;
    QString lastActiveFile() const;

    QString instancesFolder_;
    QString runtimeFolder_;
    QString key_;
    int slot_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace qv::ui
