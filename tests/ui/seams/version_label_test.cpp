/*
 * Creates the version label in QML twice, once with a fake version installed on the engine's
 * services and once without, and checks both the text and how often the version was read.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

#include "support/fake_app_version.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "ui/kit/page_services.h"
#include "ui/seams/update_prompt.h"

namespace qv::ui {
namespace {

// The chat list's version label, made in QML: "version(build)" from the
// program's version on its engine's services, nothing without one.
TEST(VersionLabelTest, TheLabelShowsTheVersionOfItsEnginesServices) {
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "installed" : "none");
        // A new engine for each pass keeps the services installed in the first from reaching the
        // second.
        QQmlEngine engine;
        auto version = std::make_shared<test::FakeAppVersion>();
        version->info = {QStringLiteral("org.quorvane.test"), QStringLiteral("2.3.4"), QStringLiteral("9")};
        if (installed) PageServices::installOn(&engine).appVersion = version;
        QQmlComponent component(&engine);
        component.setData("import Quorvane.Seams\nVersionLabelState {}\n", QUrl());
        std::unique_ptr<QObject> made(component.create());
        ASSERT_TRUE(made) << component.errorString().toStdString();
        auto* label = qobject_cast<VersionLabelState*>(made.get());
        ASSERT_TRUE(label);
        if (installed) {
            // The text may arrive after creation, so the test waits for it.
            ASSERT_TRUE(test::waitUntil([&] { return !label->versionLabel().isEmpty(); }));
            // Only the version and the build number are shown; the first field of the info is left
            // out.
            EXPECT_EQ(label->versionLabel(), QStringLiteral("2.3.4(9)"));
            EXPECT_EQ(version->reads, 1);
        } else {
            EXPECT_TRUE(label->versionLabel().isEmpty());
            EXPECT_EQ(version->reads, 0);
        }
    }
}

}  // namespace
}  // namespace qv::ui
