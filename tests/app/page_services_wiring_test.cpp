// The services the pages of the client's engine reach: every one installed
// by the wiring the process runs, so that a service nothing fills shows
// here instead of as a button that quietly does nothing.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

#include "app/page_services_wiring.h"
#include "im/api/chat_transport.h"
#include "im/api/message_store.h"
#include "support/qstring_printer.h"
#include "ui/kit/chat_pages.h"
#include "ui/kit/page_services.h"

namespace qv::app {
namespace {

TEST(PageServicesWiringTest, EveryServiceIsInstalledAndReachedFromAnObjectOfTheEngine) {
    QQmlEngine engine;
    const auto transport = std::make_shared<NoChatTransport>();
    const auto messages = std::make_shared<NoMessageStore>();
    const auto chatPages = std::make_shared<ui::NoChatPageFactory>();
    ui::PageServices& services = installPageServices(&engine, transport, messages, chatPages);
    const auto entries = services.entries();
    ASSERT_FALSE(entries.isEmpty());
    for (const auto& [name, installed] : entries) EXPECT_TRUE(installed) << name.toStdString();

    // A second install fills the same object: states already made keep
    // reaching what they found.
    EXPECT_EQ(&installPageServices(&engine, transport, messages, chatPages), &services);

    QQmlComponent component(&engine);
    component.setData("import QtQml\nQtObject {}\n", QUrl());
    std::unique_ptr<QObject> made(component.create());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(ui::PageServices::of(made.get()), &services);
    QObject plain;
    EXPECT_EQ(ui::PageServices::of(&plain), nullptr);
}

}  // namespace
}  // namespace qv::app
