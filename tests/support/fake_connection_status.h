/*
 * Answers the Me tab from plain fields, with no link between them: sending or reconnecting is
 * recorded but changes no status, round trip or node. A test moves the connection along by
 * assigning the fields itself.
 */
#pragma once

// The Me tab's connection, preferences and version for tests: what the
// test sets, with each command and reconnect recorded.

#include <QMap>
#include <QStringList>

#include "features/settings/me_tab_state.h"
#include "im/ws/ws_client.h"
#include "support/copied.h"

namespace qv::test {

struct FakeConnectionStatus : ConnectionStatus {
    QList<QVariantMap> commands;
    int reconnects = 0;
    std::optional<QVariantMap> info;
    WsStatus state = WsStatus::disconnected;
    std::optional<qint64> rtt;
    std::optional<QString> node;
    std::optional<QString> nodeName;

    void send(QVariantMap command) override { commands.append(command); }
    std::optional<QVariantMap> currentUserInfo() override { return info; }
    WsStatus status() override { return state; }
    std::optional<qint64> rttMs() override { return rtt; }
    std::optional<QString> nodeId() override { return node; }
    std::optional<QString> appliedNodeName() override { return nodeName; }
    // Leaves state alone, so status() stays disconnected after a reconnect until the test sets
    // another value.
    void reconnect() override { ++reconnects; }
};

struct FakeStoredPreferences : StoredPreferences {
    QMap<QString, QString> values;
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // Tells a missing key from an empty value: a key stored as "" yields an optional holding
        // "", where value() alone would give an empty string for both.
        if (values.contains(key)) co_return values.value(key);
        co_return std::nullopt;
    }
};

struct FakeAppVersionText : AppVersionText {
    QString version;
    QCoro::Task<QString> read() override { co_return test::copied(version); }
};

}  // namespace qv::test
