/*
 * Stands in for a live session by answering state queries from public fields and appending
 * outgoing commands to one list. A test sets the fields, runs the part, then reads frames or
 * framesOfType(). Sending does not look at the connection state, so frames are recorded even when
 * connected is false.
 */
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include "im/ws/ws_session.h"

namespace qv::test {

// A connection that records what the parts put on it, with its state set by
// the test: a part is driven alone, without a socket or a server.
class FakeSession : public WsSession {
public:
    struct Frame {
        QVariantMap command;
        bool raw = false;
    };

    void send(const QString& text) override { record(text, false); }
    void sendMap(const QVariantMap& command) override { frames.append({command, false}); }
    void sendRaw(const QString& text) override { record(text, true); }
    bool isConnected() const override { return connected; }
    bool isAuthenticated() const override { return connected && authenticated; }
    quint64 connectionGeneration() const override { return generation; }
    QString signedInUserId() const override { return userId; }
    std::optional<QString> activeConversationId() const override { return activeConversation; }
    bool authSuccessSignalPending() const override { return authPending; }
    // Clears the pending flag and keeps the reason, also when nothing was pending, so a repeated
    // release shows up as a second entry.
    void releaseAuthSuccessSignal(const QString& reason) override {
        authPending = false;
        releasedFor.append(reason);
    }

    QList<QVariantMap> framesOfType(const QString& type) const {
        QList<QVariantMap> out;
        for (const Frame& f : frames) {
            if (f.command.value("type").toString() == type) out.append(f.command);
        }
        return out;
    }

    bool connected = true;
    bool authenticated = true;
    quint64 generation = 1;
    QString userId = QStringLiteral("1");
    std::optional<QString> activeConversation;
    bool authPending = false;
    QStringList releasedFor;
    QList<Frame> frames;

private:
    // Text that is not a JSON object is still recorded, as an empty map, so the number of frames
    // stays right.
    void record(const QString& text, bool raw) {
        frames.append({QJsonDocument::fromJson(text.toUtf8()).object().toVariantMap(), raw});
    }
};

}  // namespace qv::test
