/*
 * Loads the link page in a hidden window with a fake URL opener and checks when the browser is
 * opened and when the page asks to be closed. The opener is installed on the engine before the QML
 * is loaded, because the link is already opened by the time the fixture is set up. Each test then
 * draws frames and compares the opener's list with the window's count of close requests.
 */
#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "support/fake_url_opener.h"
#include "support/test_support.h"
#include "ui/media/external_link_page_state.h"
#include "ui/kit/page_services.h"

namespace qv {
namespace {

const char* kLinkHost = R"(
import QtQuick
import Quorvane.Media
Window {
    id: window
    visible: false; width: 360; height: 480
    property int closes: 0
    property alias page: page
    ExternalLinkPage {
        id: page
        anchors.fill: parent
        title: "example.org"
        url: "https://example.org/a?b=1"
        onCloseRequested: window.closes += 1
    }
}
)";

class ExternalLinkViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::PageServices::installOn(&engine).urlOpener = opener;
        engine.loadData(kLinkHost);
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        ASSERT_NE(window, nullptr);
        page = window->property("page").value<QQuickItem*>();
        linkState = qvariant_cast<ui::ExternalLinkPageState*>(page->property("linkState"));
        ASSERT_NE(linkState, nullptr);
    }
    // Shows the window and waits until some frames are on screen.
    void showFrames(int frames) {
        int swapped = 0;
        // frameSwapped can be emitted on the render thread; the queued connection runs the counter
        // in the window's thread, so it needs no lock.
        auto c = QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [&] { ++swapped; }, Qt::QueuedConnection);
        window->show();
        for (int i = 0; i < frames; ++i) {
            const int before = swapped;
            window->update();
            ASSERT_TRUE(test::waitUntil([&] { return swapped > before; }));
        }
        QObject::disconnect(c);
    }
    int closes() const { return window->property("closes").toInt(); }

    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QQuickItem* page = nullptr;
    ui::ExternalLinkPageState* linkState = nullptr;
    // Declared before the reference below, which binds to a list inside this object; members are
    // initialised in declaration order.
    const std::shared_ptr<test::FakeUrlOpener> opener = std::make_shared<test::FakeUrlOpener>();
    const QStringList& opened = opener->opened;
};

TEST_F(ExternalLinkViewTest, OpensTheBrowserOnceAndClosesAfterItsFirstFrame) {
    EXPECT_TRUE(linkState->openedExternally());
    showFrames(3);
    EXPECT_EQ(opened, QStringList{"https://example.org/a?b=1"});
    EXPECT_EQ(closes(), 1);
    // Starting again opens nothing more.
    linkState->start();
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(ExternalLinkViewTest, APageTheUserClosedFirstClosesNothingMore) {
    // Closed before any frame is drawn: the link stays opened once, but the frames that follow ask
    // for no close.
    linkState->pageClosed();
    showFrames(3);
    EXPECT_EQ(closes(), 0);
    EXPECT_EQ(opened.size(), 1);
}

}  // namespace
}  // namespace qv
