// A colour written by hand in a page does not follow the dark theme: a light
// fill stays light and the theme's light text on it cannot be read. This
// walks every QML file of the project and holds its colours to the theme's
// tokens (AppTheme.<name>), but for the few files listed below.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <vector>

#include "support/qstring_printer.h"

namespace qv::ui {
namespace {

// Files that may write colours, and why; none today: a colour that must
// not follow the theme (a video stage's black, a red packet's gold) is a
// constant of the theme, named by its role. An entry added here must match
// a file.
struct ColourAllowed {
    const char* file;
    const char* reason;
};
const std::vector<ColourAllowed> kColourAllowed = {};

// A hex colour in quotes ("#RGB", "#RRGGBB", "#AARRGGBB"), a colour
// function of numbers only, or white or black by name as a value; one of
// tokens (Qt.rgba(AppTheme.accent.r, ...)) is the theme's colour at another
// opacity and passes, and so does "transparent".
const QRegularExpression kLiteral(
    QStringLiteral("([\"'])#(?:[0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})\\1"
                   "|Qt\\.(?:rgba|rgb|hsla|hsva)\\(\\s*[0-9.x/\\sA-Fa-f]+(?:,[0-9.x/\\sA-Fa-f]+){2,3}\\)"
                   "|[:?]\\s*\"(?:white|black)\""));

// The literals of one file's text, as "line: literal", comments left out.
QStringList literalsOf(const QString& src) {
    QStringList out;
    const QStringList lines = src.split(u'\n');
    bool inBlockComment = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (inBlockComment) {
            const qsizetype end = line.indexOf(QStringLiteral("*/"));
            if (end < 0) continue;
            line = line.mid(end + 2);
            inBlockComment = false;
        }
        const qsizetype open = line.indexOf(QStringLiteral("/*"));
        if (open >= 0 && line.indexOf(QStringLiteral("*/"), open) < 0) {
            line = line.left(open);
            inBlockComment = true;
        }
        if (line.trimmed().startsWith(QStringLiteral("//"))) continue;
        auto it = kLiteral.globalMatch(line);
        while (it.hasNext()) out << QStringLiteral("%1: %2").arg(i + 1).arg(it.next().captured(0));
    }
    return out;
}

TEST(ColourLiteralWalkTest, TheWalkSeesEveryFormOfALiteral) {
    const struct {
        const char* qml;
        int found;
    } cases[] = {
        {"color: \"#1C1E2B\"", 1},
        {"color: '#FFF'", 1},
        {"color: \"#66000000\"", 1},
        {"color: Qt.rgba(0, 0, 0, 0.4)", 1},
        {"color: Qt.rgba(0x1A / 255, 0x6D / 255, 1, 0.08)", 1},
        {"text: \"<font color='#666666'>\" + t", 1},
        {"color: a ? \"#FFFFFF\" : \"#000000\"", 2},
        {"color: \"white\"", 1},
        {"color: on ? \"black\" : AppTheme.card", 1},
        {"color: \"transparent\"", 0},
        {"visible: kind === \"white\"", 0},
        {"color: AppTheme.titleText", 0},
        {"color: Qt.rgba(AppTheme.accent.r, AppTheme.accent.g, AppTheme.accent.b, 0.1)", 0},
        {"text: \"#1\"", 0},
        {"text: \"#话题#\"", 0},
        {"// was \"#FFFFFF\"", 0},
        {"/* \"#FFFFFF\"\n \"#000000\" */ color: AppTheme.card", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(literalsOf(QString::fromUtf8(c.qml)).size(), c.found) << c.qml;
    }
}

TEST(ColourLiteralWalkTest, PagesTakeEveryColourFromTheTheme) {
    const QString root = QStringLiteral(QV_SOURCE_DIR);
    QStringList faults;
    QSet<QString> allowedSeen;
    int files = 0;
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size() + 1);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QStringList found = literalsOf(QString::fromUtf8(f.readAll()));
        const bool allowed = std::any_of(kColourAllowed.begin(), kColourAllowed.end(),
                                         [&](const ColourAllowed& a) { return rel == QLatin1String(a.file); });
        if (allowed) {
            allowedSeen.insert(rel);
            continue;
        }
        for (const QString& hit : found) faults << rel + QStringLiteral(":") + hit;
    }
    EXPECT_GT(files, 200) << "the walk found too few QML files: is the source folder right?";
    EXPECT_TRUE(faults.isEmpty()) << "colours written by hand; use a token of AppTheme:\n"
                                  << faults.join(u'\n').toStdString();
    for (const ColourAllowed& a : kColourAllowed) {
        EXPECT_TRUE(allowedSeen.contains(QLatin1String(a.file))) << a.file << " is listed but not found";
    }
}

}  // namespace
}  // namespace qv::ui
