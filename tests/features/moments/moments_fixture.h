#pragma once

#include "core/base/debug_console.h"
#include "features/contacts/contacts_fixture.h"
#include "features/moments/moment_service.h"
#include "support/fake_moment_pictures.h"
#include "moment_store.h"
#include "routes.h"

namespace qv::test {

// The contacts fixture with the moments routes pushing through the real
// time side, my friend bob, and the console lines captured.
class MomentsFixture : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        server::connectMomentsToRealtime(server->server(), *realtime);
        bob = makeAccount(QStringLiteral("bob"));
        befriend(me, bob);
        previousPrint = setDebugConsolePrint([this](const QString& line) { console.append(line); });
    }
    void TearDown() override {
        setDebugConsolePrint(previousPrint);
        service.reset();
        ContactsFixture::TearDown();
    }

    // Answers the next `times` requests of the path (-1: all).
    void script(const QByteArray& method, const QString& apiPath, int status, const QByteArray& body, int times = 1) {
        server::ScriptedAnswer answer;
        answer.method = method;
        answer.path = server::LocalServer::kApiBasePath + apiPath;
        answer.status = status;
        answer.headers = {{"Content-Type", "application/json"}};
        answer.body = body;
        answer.times = times;
        server->control().addScript(answer);
    }
    server::MomentStore& store() { return server->server().moments(); }
    qint64 post(const WsAccount& author, const QString& text, const QString& visibility = QStringLiteral("PUBLIC")) {
        return store().publish(author.userId, text, visibility, {}, std::nullopt);
    }
    bool consoleHas(const QString& part) const {
        for (const QString& line : console) {
            if (line.contains(part)) return true;
        }
        return false;
    }

    // The moments service over the signed-in user's store, made on first
    // use; its pictures are the test's.
    MomentService& momentService() {
        if (!service)
            service =
                std::make_unique<MomentService>(nullptr, std::make_shared<StoreMomentCache>(db()), nullptr, pictures);
        return *service;
    }

    WsAccount bob;
    QStringList console;
    DebugPrintFn previousPrint;
    std::shared_ptr<FakeMomentPictures> pictures = std::make_shared<FakeMomentPictures>();
    std::unique_ptr<MomentService> service;
};

}  // namespace qv::test
