// Every icon and picture the client's sources name resolves in the built
// resources: the icon set's own files, the names the views hand to the
// icon component, the qrc addresses of QML and C++, the message menu's
// icons and the points goods' pictures. A reference that resolves to
// nothing draws an empty square on screen, which no other test sees.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QUrl>
#include <QXmlStreamReader>
#include <functional>

#include "features/wallet/qml/wallet_pages.h"
#include "features/wallet/wallet_records.h"
#include "im/content/content_types.h"
#include "source_texts.h"
#include "ui/kit/icon_set.h"
#include "ui/messages/message_context_menu_state.h"

namespace qv::test {
namespace {

// A name or address a source refers to, and where.
struct Reference {
    QString what;
    QString where;
};

QString lineOf(const SourceFile& file, qsizetype at) {
    return file.path + u':' + QString::number(file.text.left(at).count(u'\n') + 1);
}

// The literals of a binding's value ("a", cond ? "a" : "b"), and whether
// every value it can take is either a literal or a property that carries an
// icon name (icon, iconName): anything else would hand the icon component a
// name no check could see.
struct Binding {
    QStringList literals;
    bool traceable = true;
};
Binding readBinding(const QString& expression) {
    static const QRegularExpression literal(QStringLiteral(R"re(^"([^"\\]*)"$)re"));
    static const QRegularExpression carrier(QStringLiteral(R"re(^(?:[A-Za-z_]\w*\.)*(?:icon|iconName)$)re"));
    static const QRegularExpression separator(QStringLiteral(R"re(\?\?|\|\||\?|:)re"));
    Binding b;
    // The parts between ?, :, || and ??; a part followed by "?" is a
    // condition, every other part is a value the binding can take.
    qsizetype from = 0;
    auto it = separator.globalMatch(expression);
    while (true) {
        const QRegularExpressionMatch sep = it.hasNext() ? it.next() : QRegularExpressionMatch();
        const qsizetype to = sep.hasMatch() ? sep.capturedStart() : expression.size();
        const QString part = expression.mid(from, to - from).trimmed();
        if (!(sep.hasMatch() && sep.captured() == QLatin1String("?"))) {
            const QRegularExpressionMatch m = literal.match(part);
            if (m.hasMatch()) {
                b.literals << m.captured(1);
            } else if (!carrier.match(part).hasMatch()) {
                b.traceable = false;
            }
        }
        if (!sep.hasMatch()) break;
        from = sep.capturedEnd();
    }
    return b;
}

// What a QML text hands to the icon component: the literal names of its
// AppIcons and of the icon / iconName values it gives (to a component
// that passes them on, or in a model), and the AppIcon names bound to
// anything else. Texts in those places that are not names (an emoji
// drawn as text) are the glyph test's concern.
void iconNamesOfQml(const SourceFile& file, QList<Reference>* names, QList<Reference>* untraceable) {
    static const QRegularExpression isName(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9-]*$)"));
    const QString text = withoutComments(file.text);
    static const QRegularExpression appIcon(QStringLiteral(R"(\bAppIcon\s*\{)"));
    for (auto it = appIcon.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        int depth = 1;
        qsizetype end = m.capturedEnd();
        while (end < text.size() && depth > 0) {
            if (text[end] == u'{') ++depth;
            if (text[end] == u'}') --depth;
            ++end;
        }
        const QString block = text.mid(m.capturedEnd(), end - m.capturedEnd() - 1);
        static const QRegularExpression nameBinding(QStringLiteral(R"((?:^|[;{\s])name\s*:\s*([^;\n}]*))"));
        const QRegularExpressionMatch binding = nameBinding.match(block);
        if (!binding.hasMatch()) continue;
        const QString where = lineOf(file, m.capturedEnd() + binding.capturedStart(1));
        const Binding b = readBinding(binding.captured(1));
        for (const QString& name : b.literals) {
            if (!name.isEmpty()) names->append({name, where});  // "": no icon
        }
        if (!b.traceable) untraceable->append({binding.captured(1).trimmed(), where});
    }
    static const QRegularExpression iconValue(QStringLiteral(R"((?<![\w.])(?:icon|iconName)\s*:\s*([^;\n},]*))"));
    for (auto it = iconValue.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A declaration ("property string icon: ...") names no icon.
        const qsizetype lineStart = text.lastIndexOf(u'\n', m.capturedStart()) + 1;
        if (text.mid(lineStart, m.capturedStart() - lineStart).contains(QLatin1String("property"))) continue;
        for (const QString& literal : readBinding(m.captured(1)).literals) {
            if (isName.match(literal).hasMatch()) names->append({literal, lineOf(file, m.capturedStart(1))});
        }
    }
}

// The qrc addresses a text names, as resource paths (":/...").
QList<Reference> resourcesOf(const SourceFile& file) {
    QList<Reference> out;
    for (const QuotedText& quoted : quotedTextsOf(file)) {
        QString path;
        if (quoted.text.startsWith(QLatin1String("qrc:/")))
            path = quoted.text.mid(3);
        else if (quoted.text.startsWith(QLatin1String(":/")))
            path = quoted.text;
        if (!path.isEmpty()) out.append({path, quoted.where});
    }
    return out;
}

// The resource paths of the client executable's own module, which no test
// can link: read from the resource lists its build compiles.
QSet<QString> executableResources() {
    QSet<QString> paths;
    const QDir folder(QStringLiteral(QV_EXECUTABLE_RCC_DIR));
    for (const QString& name : folder.entryList({QStringLiteral("*.qrc")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        QXmlStreamReader xml(&file);
        QString prefix;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("qresource")) {
                prefix = xml.attributes().value(QLatin1String("prefix")).toString();
            } else if (xml.name() == QLatin1String("file")) {
                const QString alias = xml.attributes().value(QLatin1String("alias")).toString();
                paths.insert(QDir::cleanPath(u':' + prefix + u'/' + alias));
            }
        }
    }
    return paths;
}

// A resource path that is there, a file or a folder (the base of names
// made at run time), in the libraries' resources or the executable's.
bool resourceResolves(const QString& path) {
    static const QSet<QString> executable = executableResources();
    return QFileInfo::exists(path) || executable.contains(path);
}

// The references among these that do not resolve, as "where: what".
QStringList unresolved(const QList<Reference>& refs, const std::function<bool(const QString&)>& resolves) {
    QStringList out;
    for (const Reference& r : refs) {
        if (!resolves(r.what)) out << r.where + QStringLiteral(": ") + r.what;
    }
    return out;
}

bool inIconSet(const QString& name) { return ui::IconSet::find(name) != nullptr; }

// What the checks say of a set of sources: the unknown icon names, the
// icon names no check can follow, and the missing resources.
struct Findings {
    QStringList unknownIcons;
    QStringList untraceableIcons;
    QStringList missingResources;
};
Findings check(const QList<SourceFile>& files) {
    QList<Reference> names, untraceable, resources;
    for (const SourceFile& file : files) {
        if (file.path.endsWith(QLatin1String(".qml"))) iconNamesOfQml(file, &names, &untraceable);
        resources += resourcesOf(file);
    }
    Findings f;
    f.unknownIcons = unresolved(names, inIconSet);
    for (const Reference& r : untraceable) f.untraceableIcons << r.where + QStringLiteral(": ") + r.what;
    f.missingResources = unresolved(resources, resourceResolves);
    return f;
}

// A picture file that decodes (the SVG renderer for the set's files, the
// image readers otherwise).
bool draws(const QString& path) {
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid()) return false;
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        renderer.render(&p);
        p.end();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 0) return true;
            }
        }
        return false;
    }
    return QImageReader(path).canRead();
}

TEST(AssetReferencesTest, EveryFileOfTheIconSetIsBuiltAndDraws) {
    ASSERT_FALSE(ui::IconSet::entries().empty());
    for (const ui::IconFile& entry : ui::IconSet::entries()) {
        for (const char* file : {entry.file, entry.filledFile}) {
            if (!*file) continue;
            SCOPED_TRACE(file);
            EXPECT_TRUE(draws(ui::IconSet::folder() + QLatin1String(file)));
        }
    }
}

TEST(AssetReferencesTest, EveryIconAndResourceTheSourcesNameResolves) {
    const QList<SourceFile> files = sourceFilesUnder(QStringLiteral(QV_SOURCE_DIR));
    ASSERT_GT(files.size(), 100);
    const Findings f = check(files);
    EXPECT_TRUE(f.unknownIcons.isEmpty()) << "not in the icon set:\n" << f.unknownIcons.join(u'\n').toStdString();
    EXPECT_TRUE(f.untraceableIcons.isEmpty()) << "icon names from neither a literal nor an icon property:\n"
                                              << f.untraceableIcons.join(u'\n').toStdString();
    EXPECT_TRUE(f.missingResources.isEmpty()) << "not in the resources:\n"
                                              << f.missingResources.join(u'\n').toStdString();
}

// The names and pictures that C++ makes at run time.
TEST(AssetReferencesTest, TheMessageMenusIconsAndTheGoodsPicturesResolve) {
    namespace T = MessageContentType;
    QSet<QString> icons;
    for (const int type : {T::text, T::picture, T::voice, T::video, T::file, T::sticker, T::meetingCard, T::markdown}) {
        for (const bool isMe : {false, true}) {
            for (const bool transcribing : {false, true}) {
                ui::MessageMenuContext context;
                context.isMe = isMe;
                context.canPin = true;
                context.transcribing = transcribing;
                context.pinnedMessageIds = isMe ? QStringList{QStringLiteral("m1")} : QStringList{};
                for (const QVariant& entry :
                     ui::messageMenuEntries({{QStringLiteral("contentType"), type}}, QStringLiteral("m1"), context)) {
                    icons.insert(entry.toMap().value(QStringLiteral("icon")).toString());
                }
            }
        }
    }
    EXPECT_GE(icons.size(), 11);
    for (const QString& icon : icons) {
        EXPECT_TRUE(inIconSet(icon)) << "menu icon " << icon.toStdString();
    }

    const QVariantList goods = redeemableGoods(wallet::WalletPages::goodsPictureBase());
    EXPECT_EQ(goods.size(), 5);
    for (const QVariant& item : goods) {
        const QUrl url(item.toMap().value(QStringLiteral("imageUrl")).toString());
        SCOPED_TRACE(url.toString().toStdString());
        ASSERT_EQ(url.scheme(), QStringLiteral("qrc"));
        EXPECT_TRUE(draws(u':' + url.path()));
    }
}

// The checks find what is planted in a small set of sources: an unknown
// name in an AppIcon and in a model's icon, a name from a property that is
// no icon property, and an address of a file the resources lack; the names
// and addresses that are there pass.
TEST(AssetReferencesTest, TheChecksFindAPlantedMissingIconAndPicture) {
    const QList<SourceFile> files{
        {QStringLiteral("Fixture.qml"), QStringLiteral(R"(import QtQuick
Item {
    // A comment naming AppIcon { name: "commented" } is not code.
    AppIcon { name: "back"; size: 20 }
    AppIcon { name: on ? "close" : kind === "a" ? "no-such-icon" : row.icon }
    AppIcon { name: row.label }
    Repeater { model: [{ label: "保存", icon: "download" }, { label: "识别", icon: "no-such-scan" }] }
    Image { source: "qrc:/qt-project.org/imports/Quorvane/Kit/assets/logo_rounded.png" }
    Image { source: "qrc:/qt-project.org/imports/Quorvane/Kit/assets/no-such.png" }
    Text { property string icon: "play"; text: "👥" }
}
)")},
        {QStringLiteral("fixture.cpp"),
         QStringLiteral(R"(const char* a = ":/qt-project.org/imports/Quorvane/Kit/assets/icons/";
const char* b = ":/qt-project.org/imports/Quorvane/Wallet/goods/3.png";)")}};
    const Findings f = check(files);
    EXPECT_EQ(f.unknownIcons, (QStringList{"Fixture.qml:5: no-such-icon", "Fixture.qml:7: no-such-scan"}));
    EXPECT_EQ(f.untraceableIcons, QStringList{"Fixture.qml:6: row.label"});
    EXPECT_EQ(f.missingResources,
              (QStringList{"Fixture.qml:9: :/qt-project.org/imports/Quorvane/Kit/assets/no-such.png",
                           "fixture.cpp:2: :/qt-project.org/imports/Quorvane/Wallet/goods/3.png"}));
}

}  // namespace
}  // namespace qv::test
