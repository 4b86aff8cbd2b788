#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <future>
#include <memory>

#include "support/test_support.h"
#include "ui/shell/link_handoff.h"

namespace qv::ui {
namespace {

// Instances of one home (one instances folder) and a later start that
// forwards a link to them. The forward blocks as the start of the program
// does, so it runs on a thread of its own while the instances take the
// link on this thread's event loop.
class LinkHandoffTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(home.isValid() && runtime.isValid()); }

    std::unique_ptr<LinkHandoff> instance(int slot, QStringList* received) {
        auto handoff = std::make_unique<LinkHandoff>(home.path(), runtime.path());
        EXPECT_TRUE(handoff->listen(slot));
        QObject::connect(handoff.get(), &LinkHandoff::linkReceived, handoff.get(),
                         [received](const QString& link) { received->append(link); });
        return handoff;
    }
    bool forward(const QString& link, const QString& instancesFolder) {
        auto done = std::async(std::launch::async,
                               [=, this] { return LinkHandoff(instancesFolder, runtime.path()).forward(link, 3000); });
        EXPECT_TRUE(test::waitUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                    15000));
        return done.get();
    }
    bool forward(const QString& link) { return forward(link, home.path()); }

    QTemporaryDir home;
    QTemporaryDir runtime;
};

TEST_F(LinkHandoffTest, TheLinkGoesToTheInstanceLastActiveAndOnlyToIt) {
    QStringList first;
    QStringList second;
    auto a = instance(0, &first);
    auto b = instance(3, &second);
    const QString link = QStringLiteral("pendrak://invitegroup?=Ab+/c=");

    b->markActive();
    ASSERT_TRUE(forward(link));
    EXPECT_TRUE(test::waitUntil([&] { return second.size() == 1; }));
    EXPECT_EQ(second.value(0), link);
    EXPECT_TRUE(first.isEmpty());

    a->markActive();
    ASSERT_TRUE(forward(QStringLiteral("pendrak://invite?=7")));
    EXPECT_TRUE(test::waitUntil([&] { return first.size() == 1; }));
    EXPECT_EQ(first.value(0), QStringLiteral("pendrak://invite?=7"));
    EXPECT_EQ(second.size(), 1);

    // The one last active has ended: the link goes to one that runs.
    a.reset();
    ASSERT_TRUE(forward(QStringLiteral("pendrak://invite?=8")));
    EXPECT_TRUE(test::waitUntil([&] { return second.size() == 2; }));
    EXPECT_EQ(second.value(1), QStringLiteral("pendrak://invite?=8"));
}

TEST_F(LinkHandoffTest, NoInstanceOfThisHomeTakesTheLinkAndTheStartGoesOnAlone) {
    EXPECT_FALSE(forward(QStringLiteral("pendrak://invite?=7")));

    // Instances of another home are not this home's.
    QStringList received;
    auto other = instance(0, &received);
    other->markActive();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    EXPECT_FALSE(forward(QStringLiteral("pendrak://invite?=7"), elsewhere.path()));

    // Text that is not one line is not a link any instance could read.
    EXPECT_FALSE(forward(QStringLiteral("pendrak://invite?=7\npendrak://invite?=8")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(received.isEmpty());
}

}  // namespace
}  // namespace qv::ui
