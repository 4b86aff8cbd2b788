// The client's page identifiers against what it registers and what its
// code opens: a page opened by an identifier nothing registers, a file
// registered under a misspelt path, or an identifier misspelt in QML (which
// reads as undefined there and opens nothing, silently) all fail here
// rather than as a way in that is quietly missing from a screen.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "app/pages_wiring.h"
#include "support/qstring_printer.h"
#include "ui/seams/feature_pages.h"
#include "ui/shell/home_tab_pages.h"

namespace qv::app {
namespace {

using ui::FeaturePages;

class PagesWiringTest : public ::testing::Test {
protected:
    void SetUp() override {
        FeaturePages::clearForTests();
        ui::HomeTabPages::clearForTests();
        registerPages();
    }
    void TearDown() override {
        FeaturePages::clearForTests();
        ui::HomeTabPages::clearForTests();
    }
};

// The resource a registered qrc URL names.
bool resourceExists(const QUrl& url) {
    return url.scheme() == QLatin1String("qrc") && QFile::exists(QLatin1Char(':') + url.path());
}

TEST_F(PagesWiringTest, EveryIdentifierAndTabHasAFileThatExists) {
    const QMetaEnum pages = QMetaEnum::fromType<FeaturePages::Page>();
    for (int i = 0; i < pages.keyCount(); ++i) {
        const auto page = FeaturePages::Page(pages.value(i));
        if (page == FeaturePages::NoPage) continue;
        const QUrl url = FeaturePages::urlOf(page);
        EXPECT_FALSE(url.isEmpty()) << pages.key(i) << " is registered by nothing";
        EXPECT_TRUE(url.isEmpty() || resourceExists(url)) << pages.key(i) << " names " << url.toString().toStdString();
    }
    for (int tab = 0; tab < 4; ++tab) {
        const QUrl url = ui::HomeTabPages::pageUrl(tab);
        EXPECT_TRUE(resourceExists(url)) << "tab " << tab << " names " << url.toString().toStdString();
    }
}

// Every FeaturePages.X of the views and FeaturePages::X of the C++ names a
// member of the registry or one of its identifiers.
TEST_F(PagesWiringTest, EveryPageTheCodeNamesIsAnIdentifierOfTheRegistry) {
    const QMetaEnum pages = QMetaEnum::fromType<FeaturePages::Page>();
    QSet<QString> members{QStringLiteral("Page"),    QStringLiteral("registerPage"), QStringLiteral("pageUrl"),
                          QStringLiteral("hasPage"), QStringLiteral("pageNamed"),    QStringLiteral("clearForTests")};
    const QMetaObject& meta = FeaturePages::staticMetaObject;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        members.insert(QString::fromLatin1(meta.method(i).name()));
    }
    const QRegularExpression named(QStringLiteral("\\bFeaturePages(?:\\.|::)([A-Za-z_]\\w*)"));
    const QString root = QStringLiteral(QV_SOURCE_DIR "/src");
    QStringList faults;
    QSet<QString> opened;
    QDirIterator files(
        root, {QStringLiteral("*.qml"), QStringLiteral("*.js"), QStringLiteral("*.cpp"), QStringLiteral("*.h")},
        QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The registry's own table names its identifiers through a macro.
        if (path.contains(QLatin1String("/feature_pages."))) continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = named.globalMatch(text); it.hasNext();) {
            const QString name = it.next().captured(1);
            if (members.contains(name)) continue;
            bool known = false;
            pages.keyToValue(name.toLatin1().constData(), &known);
            if (known) {
                opened.insert(name);
            } else {
                faults << path.mid(root.size() + 1) + QStringLiteral(": FeaturePages.") + name;
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << "not identifiers of the registry:\n" << faults.join(u'\n').toStdString();
    // The walk saw the views: the chat's forward picker is opened by one.
    EXPECT_TRUE(opened.contains(QStringLiteral("ForwardTargetPicker")));
}

}  // namespace
}  // namespace qv::app
