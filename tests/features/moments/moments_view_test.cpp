#include <gtest/gtest.h>

#include <QQmlContext>

#include "features/moments/moment_list_model.h"
#include "support/qml_host_fixture.h"
#include "support/test_support.h"

namespace qv {
namespace {

// The moments views offscreen: the card's folding and picture grid, and the
// two settings pages as drawn.
class MomentsViewTest : public test::QmlHostTest {
protected:
    void SetUp() override { home = std::make_unique<test::TempHome>(); }
    void show(const MomentCacheRecord& post) {
        load(R"(
            import QtQuick
            import Quorvane.Moments
            Window {
                id: host
                width: 480; height: 900; visible: true
                property var post: ({})
                MomentCard { objectName: "card"; width: 480; moment: host.post }
            })");
        set("post", momentViewMap(post, "7"));
    }
    std::unique_ptr<test::TempHome> home;
};

MomentCacheRecord postWith(int lines, int medias) {
    MomentCacheRecord post;
    post.id = "m";
    post.userId = "8";
    post.userDisplayName = "bob";
    QStringList text;
    for (int i = 0; i < lines; ++i) text.append(QStringLiteral("第%1行").arg(i + 1));
    post.content = text.join('\n');
    for (int i = 0; i < medias; ++i) {
        post.medias.append(MomentCacheMedia{QStringLiteral("http://cdn.example.com/%1.png").arg(i), "IMAGE", i, {}});
    }
    return post;
}

TEST_F(MomentsViewTest, SixLinesShowWholeAndSevenFold) {
    show(postWith(6, 0));
    EXPECT_EQ(item("momentFoldToggle"), nullptr);
    set("post", momentViewMap(postWith(7, 0), "7"));
    ASSERT_NE(item("momentFoldToggle"), nullptr);
    EXPECT_EQ(text("momentFoldToggle"), "全文");
    click(item("momentFoldToggle"));
    EXPECT_EQ(text("momentFoldToggle"), "收起");
}

TEST_F(MomentsViewTest, PicturesLayOutInOneTwoOrThreeColumns) {
    show(postWith(1, 1));
    struct Case {
        int medias;
        int columns;
    };
    for (const Case& c : std::vector<Case>{{1, 1}, {2, 2}, {4, 2}, {9, 3}}) {
        set("post", momentViewMap(postWith(1, c.medias), "7"));
        QQuickItem* grid = item("momentMediaGrid");
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->property("columns").toInt(), c.columns) << c.medias;
        EXPECT_NE(item(QStringLiteral("momentMedia%1").arg(c.medias - 1)), nullptr) << c.medias;
    }
    saveArtefact(QStringLiteral(QV_TEST_ARTIFACT_DIR), "moment_card_nine_pictures.png");
}

TEST_F(MomentsViewTest, TheSettingsPagesDraw) {
    load(R"(
        import QtQuick
        import Quorvane.Moments
        Window {
            width: 420; height: 700; visible: true
            NotificationSettingsPage { anchors.fill: parent }
        })");
    EXPECT_NE(item("notificationSettingsPage"), nullptr);
    saveArtefact(QStringLiteral(QV_TEST_ARTIFACT_DIR), "notification_settings_page.png");
}

}  // namespace
}  // namespace qv
