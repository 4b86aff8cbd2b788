// Qt's stock texts come in Chinese once the composition root has loaded
// its translations.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/qt_translations.h"
#include "support/qstring_printer.h"

namespace qv::app {
namespace {

TEST(QtTranslationsTest, TheFileDialogsAndStandardButtonsSpeakChinese) {
    ASSERT_TRUE(installQtTranslations(*QCoreApplication::instance()));
    // What the picture picker showed in English: its labels and buttons.
    struct Case {
        const char* context;
        const char* english;
        QString chinese;
    };
    const Case cases[] = {
        {"QFileDialog", "Look in:", QStringLiteral("查找范围：")},
        {"QFileDialog", "File &name:", QStringLiteral("文件名称(&N)：")},
        {"QFileDialog", "&Open", QStringLiteral("打开(&O)")},
        {"QPlatformTheme", "Cancel", QStringLiteral("取消")},
        {"QPlatformTheme", "Open", QStringLiteral("打开")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(QCoreApplication::translate(c.context, c.english), c.chinese);
    }
}

}  // namespace
}  // namespace qv::app
