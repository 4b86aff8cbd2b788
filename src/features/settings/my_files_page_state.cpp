/*
 * Lists the plain files of one folder as a Qt list model and describes each by age, icon, tint and
 * badge. loadFiles scans the folder, drops hidden and internal names, sorts the rest and hands
 * them to setFiles, which swaps the rows inside a model reset. Changing the sort key re-sorts the
 * rows already held without touching the disk, while a successful deletion scans again. The work
 * is synchronous, so a scan holds up the calling thread.
 */
#include "features/settings/my_files_page_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "core/base/clock.h"
#include "core/sdk/sdk_paths.h"

namespace qv::settings {

// Whole units are cut, not rounded: 119 minutes gives d / hour = 1, so "1小时前". A time in the
// future makes d negative and reads "刚刚". From seven days on, the local month and day are shown
// without a year.
QString formatFileAge(const QDateTime& modified) {
    const qint64 d = Clock::instance().nowMs() - modified.toMSecsSinceEpoch();
    constexpr qint64 minute = 60'000, hour = 60 * minute, day = 24 * hour;
    if (d < minute) return QStringLiteral("刚刚");
    if (d < hour) return QString::number(d / minute) + QStringLiteral("分钟前");
    if (d < day) return QString::number(d / hour) + QStringLiteral("小时前");
    if (d < 7 * day) return QString::number(d / day) + QStringLiteral("天前");
    const QDate date = modified.toLocalTime().date();
    return QString::number(date.month()) + QStringLiteral("月") + QString::number(date.day()) + QStringLiteral("日");
}

namespace {

// Text after the last dot, lower-cased: "a.tar.gz" gives "gz", while "README" and "name." give an
// empty text.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// The listed endings are matched in any case and on the whole name's end, so "Chat.DB-WAL" is left
// out as well.
bool hiddenFromList(const QString& name) {
    if (name.startsWith(QLatin1Char('.'))) return true;
    const QString lower = name.toLower();
    for (const char* ending : {".db", ".db-wal", ".db-shm", ".json", ".log", ".lock"}) {
        if (lower.endsWith(QLatin1String(ending))) return true;
    }
    return false;
}

}  // namespace

// Goes by the name alone. "Plan.DOCX" becomes "docx" for the lookup and "DOCX" for the badge; an
// unknown extension gets the generic icon but keeps its own badge, and a name without one has an
// empty badge.
FileKind fileKindOf(const QString& name) {
    struct Group {
        std::initializer_list<const char*> extensions;
        const char* icon;
        const char* tint;
    };
    static const Group groups[] = {
        {{"pdf"}, "filePdf", "#EF4444"},
        {{"doc", "docx"}, "fileDoc", "#3B82F6"},
        {{"xls", "xlsx"}, "fileTable", "#22C55E"},
        {{"ppt", "pptx"}, "fileSlides", "#F97316"},
        {{"jpg", "jpeg", "png", "gif", "webp", "heic"}, "filePhoto", "#8B5CF6"},
        {{"mp4", "mov", "avi", "mkv"}, "fileVideo", "#EC4899"},
        {{"mp3", "wav", "aac", "flac"}, "fileMusic", "#14B8A6"},
        {{"zip", "rar", "7z", "tar", "gz"}, "fileArchive", "#6366F1"},
    };
    const QString ext = extensionOf(name);
    for (const Group& group : groups) {
        for (const char* e : group.extensions) {
            if (ext == QLatin1String(e))
                return {QString::fromLatin1(group.icon), QString::fromLatin1(group.tint), ext.toUpper()};
        }
    }
    return {QStringLiteral("fileGeneric"), QStringLiteral("#94A3B8"), ext.toUpper()};
}

// Judges only the last extension, not the content or the permission bits: "report.pdf.exe" counts,
// while a file named just "run" has no extension and does not.
bool isExecutableFile(const QString& name) {
    static const char* const risky[] = {"exe", "msi", "bat",  "cmd", "com", "scr",      "ps1",     "vbs", "js",
                                        "jar", "sh",  "bash", "run", "bin", "appimage", "desktop", "py",  "pl",
                                        "apk", "deb", "rpm",  "lnk", "reg", "hta",      "wsf"};
    const QString ext = extensionOf(name);
    if (ext.isEmpty()) return false;
    return std::any_of(std::begin(risky), std::end(risky), [&](const char* e) { return ext == QLatin1String(e); });
}

// Passes a function, not a path: the folder is asked for at each load, so the page can be made
// before the folder can be named.
MyFilesPageState::MyFilesPageState(QObject* parent) : MyFilesPageState([] { return documentsDirectory(); }, parent) {}

MyFilesPageState::MyFilesPageState(FolderSource folder, QObject* parent)
    : QAbstractListModel(parent), folder_(std::move(folder)) {}

// The list is flat, so a valid parent, meaning a row, has no children.
int MyFilesPageState::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant MyFilesPageState::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const MyFileEntry& file = files_[size_t(index.row())];
    switch (role) {
        case PathRole:
            return file.path;
        case NameRole:
            return file.name;
        case SizeRole:
            // Given as a double because QML numbers are doubles; sizes stay exact up to 2^53
            // bytes.
            return double(file.size);
        case AgeTextRole:
            // Worked out at each request and not stored, so the text follows the clock only when
            // the view asks again.
            return formatFileAge(file.modified);
        case IconRole:
            return fileKindOf(file.name).icon;
        case TintRole:
            return fileKindOf(file.name).tint;
        case BadgeRole:
            return fileKindOf(file.name).badge;
        default:
            return {};
    }
}

// These names are what the QML delegates bind to, so renaming one here means changing the
// delegates too.
QHash<int, QByteArray> MyFilesPageState::roleNames() const {
    return {{PathRole, "filePath"}, {NameRole, "fileName"}, {SizeRole, "fileSize"}, {AgeTextRole, "ageText"},
            {IconRole, "iconName"}, {TintRole, "tint"},     {BadgeRole, "badge"}};
}

QString MyFilesPageState::sortText() const {
    if (sortKey_ == u"name") return QStringLiteral("名称");
    if (sortKey_ == u"size") return QStringLiteral("大小");
    return QStringLiteral("时间");
}

// Announces loading at the start and the end of a scan. If the folder is missing, unreadable or
// cannot be named, the rows from the last good load stay.
void MyFilesPageState::loadFiles() {
    if (!loading_) {
        loading_ = true;
        Q_EMIT loadingChanged();
    }
    std::vector<MyFileEntry> found;
    bool readable = false;
    try {
        const QDir dir(folder_());
        readable = dir.exists() && dir.isReadable();
        if (readable) {
            const QFileInfoList entries =
                dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
            for (const QFileInfo& info : entries) {
                // The filter above lets hidden and system entries through, so links and special
                // files are dropped here, along with the names hiddenFromList rejects.
                if (info.isSymLink() || !info.isFile() || hiddenFromList(info.fileName())) continue;
                found.push_back({info.absoluteFilePath(), info.fileName(), info.size(), info.lastModified()});
            }
        }
    } catch (const std::exception&) {
        readable = false;  // the folder cannot be named (no SDK yet)
    }
    if (readable) {
        // Sorted before being handed over, so the view sees one reset with the rows in their final
        // order.
        sortFiles(found);
        setFiles(std::move(found));
    }
    loading_ = false;
    Q_EMIT loadingChanged();
}

void MyFilesPageState::sortFiles(std::vector<MyFileEntry>& files) const {
    if (sortKey_ == u"name") {
        // Each name lower-cased once, not twice per comparison.
        std::vector<std::pair<QString, size_t>> keys;
        keys.reserve(files.size());
        // Each key remembers its file's old position: "b", "A" become ("b", 0), ("a", 1), which
        // sort to positions 1, 0.
        for (size_t i = 0; i < files.size(); ++i) keys.emplace_back(files[i].name.toLower(), i);
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<MyFileEntry> sorted;
        sorted.reserve(files.size());
        // Each position occurs once among the keys, so no entry is moved from twice.
        for (const auto& key : keys) sorted.push_back(std::move(files[key.second]));
        files = std::move(sorted);
    } else if (sortKey_ == u"size") {
        // Largest first. The sort is stable, so files of equal size keep the order they had
        // before.
        std::stable_sort(files.begin(), files.end(),
                         [](const MyFileEntry& a, const MyFileEntry& b) { return a.size > b.size; });
    } else {
        std::stable_sort(files.begin(), files.end(),
                         [](const MyFileEntry& a, const MyFileEntry& b) { return a.modified > b.modified; });
    }
}

void MyFilesPageState::changeSort(const QString& key) {
    // An unknown key is ignored, which keeps sortKey_ to the three values that sortText and
    // sortFiles tell apart.
    if (key == sortKey_ || (key != u"date" && key != u"name" && key != u"size")) return;
    sortKey_ = key;
    Q_EMIT sortKeyChanged();
    // Sorts a copy, since the rows the model shows may change only between beginResetModel and
    // endResetModel.
    std::vector<MyFileEntry> copy = files_;
    sortFiles(copy);
    setFiles(std::move(copy));
}

bool MyFilesPageState::listed(const QString& path) const {
    return std::any_of(files_.begin(), files_.end(), [&](const MyFileEntry& f) { return f.path == path; });
}

void MyFilesPageState::deleteFile(const QString& path) {
    // Only a file the page shows: the path comes back from the view.
    if (!listed(path)) return;
    // If the removal fails, the file is still there and the rows stay as they are.
    if (QFile::remove(path)) loadFiles();
}

// Loading and re-sorting both swap the rows here. The signal comes after endResetModel, so its
// handlers see a finished model.
void MyFilesPageState::setFiles(std::vector<MyFileEntry> files) {
    beginResetModel();
    files_ = std::move(files);
    endResetModel();
    Q_EMIT filesChanged();
}

}  // namespace qv::settings
