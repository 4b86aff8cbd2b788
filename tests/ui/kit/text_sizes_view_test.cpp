// Text sizes by role follow the user's text size at once, on a text that
// is already shown; the fixed sizes of marks and glyph icons do not.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <memory>

#include "ui/kit/app_text_styles.h"

namespace qv::ui {
namespace {

TEST(TextSizesViewTest, RoleSizesFollowTheTextScaleLiveAndFixedOnesStay) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import Quorvane.Kit
Item {
    property alias body: body
    property alias glyph: glyph
    property alias mark: mark
    Text { id: body; textFormat: Text.PlainText; text: "正文"; font.pixelSize: AppTextSizes.body28 }
    Text { id: glyph; textFormat: Text.PlainText; text: "›"; font.pixelSize: AppFixedText.glyph20 }
    Text { id: mark; textFormat: Text.PlainText; text: "9"; font.pixelSize: AppFixedText.mark9 }
}
)",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    const auto pixelSize = [&](const char* name) {
        return root->property(name).value<QObject*>()->property("font").value<QFont>().pixelSize();
    };
    EXPECT_EQ(pixelSize("body"), 14);
    EXPECT_EQ(pixelSize("glyph"), 20);
    EXPECT_EQ(pixelSize("mark"), 9);

    AppTextStyles::instance().setTextScale(1.5);
    EXPECT_EQ(pixelSize("body"), 21);
    EXPECT_EQ(pixelSize("glyph"), 20);
    EXPECT_EQ(pixelSize("mark"), 9);
    AppTextStyles::instance().setTextScale(1.0);
    EXPECT_EQ(pixelSize("body"), 14);
}

}  // namespace
}  // namespace qv::ui
