/*
 * Checks how the QUORVANE_SERVER variable rewrites the built-in local addresses. Each row sets the
 * variable, passes one address through withLocalServerAddress and compares the text that comes
 * back.
 */
#include <gtest/gtest.h>

#include "core/sdk/local_server_address.h"
#include "support/qstring_printer.h"

namespace qv {
namespace {

// The built-in addresses of the bundled server move with QUORVANE_SERVER;
// nothing else does, and a value that names no loopback port moves nothing.
TEST(LocalServerAddressTest, MovesOnlyTheBundledServersAddresses) {
    const QString http = QStringLiteral("http://127.0.0.1:%1/appserver").arg(QV_LOCAL_SERVER_PORT);
    // The WebSocket port is one above the HTTP port, and the move keeps that distance: given
    // 20400, this address becomes 20401.
    const QString ws = QStringLiteral("ws://127.0.0.1:%1/websocket").arg(QV_LOCAL_SERVER_PORT + 1);
    const QString dsn = QStringLiteral("http://0000@127.0.0.1:%1/1").arg(QV_LOCAL_SERVER_PORT);
    const QString other = QStringLiteral("https://api.example/appserver");
    const QString otherLocal = QStringLiteral("http://127.0.0.1:9/x");
    // The refused values fail for different reasons: a host that isn't loopback, no port at all, a
    // port above 65535, and a port that isn't a number.
    struct Case {
        const char* given;
        QString address;
        QString expected;
    } cases[] = {
        {"127.0.0.1:20400", http, QStringLiteral("http://127.0.0.1:20400/appserver")},
        {"127.0.0.1:20400", ws, QStringLiteral("ws://127.0.0.1:20401/websocket")},
        {"127.0.0.1:20400", dsn, QStringLiteral("http://0000@127.0.0.1:20400/1")},
        {"localhost:20400", http, QStringLiteral("http://localhost:20400/appserver")},
        {"127.0.0.1:20400", other, other},
        {"127.0.0.1:20400", otherLocal, otherLocal},
        {"", http, http},
        {"10.0.0.5:20400", http, http},
        {"api.example:20400", http, http},
        {"127.0.0.1", http, http},
        {"127.0.0.1:70000", http, http},
        {"127.0.0.1:abc", http, http},
    };
    for (const Case& c : cases) {
        // The variable is read on every call, so changing it between rows takes effect without any
        // reset.
        qputenv("QUORVANE_SERVER", c.given);
        EXPECT_EQ(withLocalServerAddress(c.address), c.expected) << c.given << " " << c.address.toStdString();
    }
    // Leaves the environment clear for later tests, and shows that an unset variable acts like the
    // empty one in the table.
    qunsetenv("QUORVANE_SERVER");
    EXPECT_EQ(withLocalServerAddress(http), http);
}

}  // namespace
}  // namespace qv
