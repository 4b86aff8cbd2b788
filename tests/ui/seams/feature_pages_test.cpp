#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>
#include <memory>

#include "support/fake_call_starter.h"
#include "support/qstring_printer.h"
#include "ui/kit/page_services.h"
#include "ui/seams/feature_pages.h"
#include "ui/seams/person_calls.h"
#include "ui/seams/profile_pages.h"

namespace qv::ui {
namespace {

class FeaturePagesTest : public ::testing::Test {
protected:
    void SetUp() override { FeaturePages::clearForTests(); }
    void TearDown() override { FeaturePages::clearForTests(); }
    // A page file of the test that keeps what it was opened with.
    QUrl stubPage() {
        const QString path = dir.filePath(QStringLiteral("Profile.qml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("import QtQuick\nItem { property string userId; property string fromGroupId }\n");
        return QUrl::fromLocalFile(path);
    }
    // Evaluates a QML expression in an engine that has the kit.
    QVariant evaluate(QQmlEngine& engine, const QByteArray& expression) {
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport Quorvane.Seams\nQtObject { property var result: " + expression + " }\n", QUrl());
        std::unique_ptr<QObject> made(component.create());
        EXPECT_TRUE(made) << component.errorString().toStdString();
        return made ? made->property("result") : QVariant();
    }

    QTemporaryDir dir;
};

// Every identifier has one name of its own, and the name leads back to it.
TEST_F(FeaturePagesTest, EachIdentifierHasItsOwnNameThatLeadsBackToIt) {
    QSet<QString> names;
    int count = 0;
#define QV_CHECK_PAGE(id, name)                                                         \
    ++count;                                                                            \
    EXPECT_EQ(FeaturePages::nameOf(FeaturePages::id), QStringLiteral(name));            \
    EXPECT_EQ(FeaturePages::pageNamed(QStringLiteral(name)), FeaturePages::id) << name; \
    names.insert(QStringLiteral(name));
    QV_FEATURE_PAGES(QV_CHECK_PAGE)
#undef QV_CHECK_PAGE
    EXPECT_EQ(names.size(), count);
    EXPECT_TRUE(FeaturePages::nameOf(FeaturePages::NoPage).isEmpty());
}

// A name outside the table is refused and opens nothing; the identifiers
// and the names of the table reach the same registered file.
TEST_F(FeaturePagesTest, OnlyTheTablesPagesAreRegisteredAndFound) {
    const QUrl file = stubPage();
    EXPECT_FALSE(FeaturePages::registerPage(QStringLiteral("userProfil"), file));
    EXPECT_TRUE(FeaturePages::pageUrl(QStringLiteral("userProfil")).isEmpty());
    EXPECT_FALSE(FeaturePages::has(FeaturePages::UserProfile));

    FeaturePages::registerPage(FeaturePages::UserProfile, file);
    EXPECT_EQ(FeaturePages::urlOf(FeaturePages::UserProfile), file);
    EXPECT_EQ(FeaturePages::pageUrl(QStringLiteral("userProfile")), file);
    EXPECT_TRUE(FeaturePages::hasPage(QStringLiteral("userProfile")));
    EXPECT_FALSE(FeaturePages::has(FeaturePages::CardProfile));
    EXPECT_TRUE(FeaturePages::urlOf(FeaturePages::NoPage).isEmpty());

    // From QML, by identifier; a misspelt one opens nothing.
    QQmlEngine engine;
    EXPECT_EQ(evaluate(engine, "String(FeaturePages.urlOf(FeaturePages.UserProfile))").toString(), file.toString());
    EXPECT_EQ(evaluate(engine, "String(FeaturePages.urlOf(FeaturePages.UserProfil))").toString(), QString());
}

// The road to a profile: the registered page, made with the trimmed user id
// and the group it was reached through; nothing without an id or a page.
TEST_F(FeaturePagesTest, TheProfileRoadMakesTheRegisteredPageForTheUserAndGroup) {
    QQmlEngine engine;
    QQmlComponent host(&engine);
    host.setData("import QtQuick\nItem {}\n", QUrl());
    std::unique_ptr<QObject> made(host.create());
    auto* context = qobject_cast<QQuickItem*>(made.get());
    ASSERT_NE(context, nullptr);

    EXPECT_FALSE(ProfilePages::available());
    EXPECT_EQ(ProfilePages::make(context, QStringLiteral("42"), {}), nullptr);
    FeaturePages::registerPage(FeaturePages::UserProfile, stubPage());
    EXPECT_TRUE(ProfilePages::available());
    EXPECT_EQ(ProfilePages::make(context, QStringLiteral("  "), {}), nullptr);
    EXPECT_EQ(ProfilePages::make(nullptr, QStringLiteral("42"), {}), nullptr);

    std::unique_ptr<QObject> page(ProfilePages::make(context, QStringLiteral(" 42 "), QStringLiteral("grp_7")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("userId").toString(), QStringLiteral("42"));
    EXPECT_EQ(page->property("fromGroupId").toString(), QStringLiteral("grp_7"));
}

// A call from a person, as the pages ask for it: nothing without the
// engine's call starter or an id; the call type is video for 1 and voice
// for anything else.
TEST_F(FeaturePagesTest, APersonsCallStartsOnlyWithAStarterAndAnId) {
    QQmlEngine engine;
    EXPECT_FALSE(evaluate(engine, "PersonCalls.available()").toBool());
    EXPECT_FALSE(evaluate(engine, "PersonCalls.start(\"7\", 0, \"小明\", \"\")").toBool());
    const auto starter = std::make_shared<test::FakeCallStarter>();
    PageServices::installOn(&engine).calls = starter;
    EXPECT_TRUE(evaluate(engine, "PersonCalls.available()").toBool());
    EXPECT_FALSE(evaluate(engine, "PersonCalls.start(\" \", 1, \"小明\", \"\")").toBool());
    EXPECT_TRUE(evaluate(engine, "PersonCalls.start(\"7\", 1, \"小明\", \"a.png\")").toBool());
    EXPECT_TRUE(evaluate(engine, "PersonCalls.start(\"7\", 5, \"小明\", \"\")").toBool());
    EXPECT_EQ(starter->started, (QStringList{QStringLiteral("7 1 小明 a.png"), QStringLiteral("7 0 小明 ")}));
}

}  // namespace
}  // namespace qv::ui
