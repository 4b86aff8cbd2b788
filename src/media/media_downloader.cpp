/*
 * Turns a message's media descriptor into a deciphered file in the cache folder.
 * resolveAndDownload checks the descriptor and builds an ordered list of URLs, downloadShared
 * merges simultaneous requests for the same media, tryCandidates walks the list, and
 * fetchAndDecrypt serves one URL from the cache or fetches and deciphers it. A null result means
 * failure and moves the walk on to the next URL. The candidates of one media item share the same
 * container and target names, so they must run one after another. Coroutines hold a copy of alive_
 * and check it after waiting, before they touch members again.
 */
#include "media/media_downloader.h"

#include "media/cache_folder_limit.h"
#include "media/download_bounds.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <stdexcept>

#include "core/logging/im_logger.h"
#include "core/base/spawn.h"
#include "core/net/node_preferences.h"
#include "core/net/node_service.h"
#include "core/sdk/chat_sdk.h"
#include "core/sdk/sdk_paths.h"
#include "media/media_fetch.h"
#include "media/media_file_types.h"
#include "media/oss_url_rules.h"

namespace qv {
namespace {

const QString kMediaCat = QStringLiteral("IM_MEDIA");

// Makes a blank text count as absent, so callers test for one case only.
std::optional<QString> downloaderTrimmed(const std::optional<QString>& s) {
    if (!s) {
        return std::nullopt;
    }
    const QString t = s->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Despite the name, any scheme is accepted; what is required is a scheme and a host. Strict mode
// refuses a malformed URL instead of repairing it, and a bare host name fails for lack of a
// scheme.
std::optional<QUrl> downloaderParseHttp(const QString& s) {
    const QUrl u(s, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().isEmpty() || u.host().isEmpty()) {
        return std::nullopt;
    }
    return u;
}

// scheme://[userinfo@]host[:port] of a parsed URL (port only when named).
QString downloaderOrigin(const QUrl& u, bool withUserInfo) {
    QString out = u.scheme() + QStringLiteral("://");
    if (withUserInfo && !u.userInfo().isEmpty()) {
        out += u.userInfo(QUrl::FullyEncoded) + QLatin1Char('@');
    }
    out += u.host(QUrl::FullyEncoded);
    if (u.port() != -1) {
        out += QLatin1Char(':') + QString::number(u.port());
    }
    return out;
}

// A text member of the descriptor; another type is the caller's fault.
std::optional<QString> descriptorText(const QVariantMap& d, const QString& key) {
    const auto it = d.constFind(key);
    if (it == d.constEnd() || it->isNull()) {
        return std::nullopt;
    }
    if (it->typeId() != QMetaType::QString) {
        throw std::invalid_argument(("descriptor member " + key + " is not a text").toStdString());
    }
    return it->toString();
}

// The order of the keys is their priority. An empty text counts as found and ends the search; a
// member of another type raises, but only if the search gets that far.
std::optional<QString> descriptorFirst(const QVariantMap& d, const QStringList& keys) {
    for (const QString& k : keys) {
        if (auto v = descriptorText(d, k)) {
            return v;
        }
    }
    return std::nullopt;
}

}  // namespace

bool isBareObjectKey(const std::optional<QString>& key) {
    if (!key) {
        return false;
    }
    const QString k = key->trimmed().toLower();
    return !k.isEmpty() && !k.startsWith(QLatin1String("http://")) && !k.startsWith(QLatin1String("https://"));
}

// Appends the key to the path of the base, with exactly one slash between them: path "/a/" and key
// "/b/c" give "/a/b/c". User info and port of the base are kept, its query and fragment are
// dropped. Null if the base is unusable or nothing is left of the key.
std::optional<QString> joinObjectKey(const std::optional<QString>& base, const std::optional<QString>& key) {
    const auto b = downloaderTrimmed(base);
    if (!b) {
        return std::nullopt;
    }
    const auto u = downloaderParseHttp(*b);
    if (!u || !key) {
        return std::nullopt;
    }
    QString k = key->trimmed();
    while (k.startsWith(QLatin1Char('/'))) {
        k.remove(0, 1);
    }
    if (k.isEmpty()) {
        return std::nullopt;
    }
    QString path = u->path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    const QString joined = downloaderOrigin(*u, true) + path + QLatin1Char('/') + k;
    // The key was added as raw text, so the result is parsed again, which both validates it and
    // percent-encodes characters such as blanks.
    const QUrl check(joined);
    if (!check.isValid()) {
        return std::nullopt;
    }
    return check.toString(QUrl::FullyEncoded);
}

// Moves a URL to another server: scheme, host and port come from the base; user info, path, query
// and fragment come from the URL. A path in the base is ignored, unlike in joinObjectKey. Keeping
// the query matters because it may carry a signature.
std::optional<QString> rebaseMediaUrl(const QString& url, const std::optional<QString>& base) {
    const auto b = downloaderTrimmed(base);
    if (!b) {
        return std::nullopt;
    }
    const auto bu = downloaderParseHttp(*b);
    const auto uu = downloaderParseHttp(url);
    if (!bu || !uu) {
        return std::nullopt;
    }
    QString out = bu->scheme() + QStringLiteral("://");
    if (!uu->userInfo().isEmpty()) {
        out += uu->userInfo(QUrl::FullyEncoded) + QLatin1Char('@');
    }
    out += bu->host(QUrl::FullyEncoded);
    // If the base names no port, the URL's own port is dropped as well, since it belonged to the
    // other host.
    if (bu->port() != -1) {
        out += QLatin1Char(':') + QString::number(bu->port());
    }
    out += uu->path(QUrl::FullyEncoded);
    if (uu->hasQuery()) {
        out += QLatin1Char('?') + uu->query(QUrl::FullyEncoded);
    }
    if (uu->hasFragment()) {
        out += QLatin1Char('#') + uu->fragment(QUrl::FullyEncoded);
    }
    return out;
}

// Accepts either a base address or the address of a cdn.json file and reduces both to the base:
// path "/media/config/cdn.json" becomes "/media". Query and fragment are dropped.
std::optional<QString> cdnConfigBaseUrl(const std::optional<QString>& url) {
    const auto t = downloaderTrimmed(url);
    if (!t) {
        return std::nullopt;
    }
    const auto u = downloaderParseHttp(*t);
    if (!u) {
        return std::nullopt;
    }
    QString path = u->path(QUrl::FullyEncoded);
    const QString lower = path.toLower();
    // The longer ending is tested first because it also ends in the shorter one; the other way
    // round, "/media/config/cdn.json" would become "/media/config". Matching uses the lower-case
    // copy, but the cut is made in the original path, so its case survives.
    if (lower.endsWith(QLatin1String("/config/cdn.json"))) {
        path.chop(16);
    } else if (lower.endsWith(QLatin1String("/cdn.json"))) {
        path.chop(9);
    }
    QString out = downloaderOrigin(*u, true) + path;
    if (out.endsWith(QLatin1Char('/'))) {
        out.chop(1);
    }
    return out;
}

std::optional<QString> mediaCandidateOn(const QString& url, const std::optional<QString>& base,
                                        const std::optional<QString>& key) {
    // A bare key is preferred because joining respects a path in the base. If there is no such key
    // or the join fails, the URL's own path is moved to the base.
    if (isBareObjectKey(key)) {
        if (auto joined = joinObjectKey(base, key)) {
            return joined;
        }
    }
    return rebaseMediaUrl(url, base);
}

// The order of the add calls is the order of the download attempts. Null, empty and repeated
// entries are left out, comparing exact text, so a base that leads back to cipherUrl costs no
// second attempt. With both c1 and c2 absent, cipherUrl comes first. The failback is taken as it
// stands, without being moved to another base.
QStringList buildMediaCandidateUrls(const std::optional<QString>& c1, const std::optional<QString>& c2,
                                    const std::optional<QString>& endpoint, const std::optional<QString>& failback,
                                    const std::optional<QString>& nodeEndpoint, const std::optional<QString>& key,
                                    const QString& cipherUrl) {
    QStringList out;
    const auto add = [&out](const std::optional<QString>& v) {
        if (v && !v->isEmpty() && !out.contains(*v)) {
            out << *v;
        }
    };
    add(mediaCandidateOn(cipherUrl, cdnConfigBaseUrl(c1), key));
    add(mediaCandidateOn(cipherUrl, cdnConfigBaseUrl(c2), key));
    add(cipherUrl);
    add(mediaCandidateOn(cipherUrl, nodeEndpoint, key));
    add(mediaCandidateOn(cipherUrl, endpoint, key));
    add(failback);
    return out;
}

QString truncateForLog(const QString& text) {
    // Query strings may carry signatures: they never reach a log line.
    const QString t = text.contains(QLatin1Char('?')) || text.contains(QLatin1Char('#')) ? urlForLog(text) : text;
    // The result has at most 83 characters: 80 of the text and three dots.
    return t.size() <= 80 ? t : t.left(80) + QStringLiteral("...");
}

// The id is pasted into file names by cipherFile and cachedFile, so anything that could leave the
// cache folder is refused: separators of either platform, the colon of a Windows drive, the two
// dot names and an embedded null character.
bool isSafeMediaId(const QString& id) {
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) &&
           !id.contains(QLatin1Char(':')) && id != QLatin1String(".") && id != QLatin1String("..") &&
           !id.contains(QChar(0));
}

MediaDownloader::MediaDownloader(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    MediaFetcher::Limits limits;
    limits.connectTimeoutMs = options_.connectTimeoutMs;
    limits.receiveTimeoutMs = options_.receiveTimeoutMs;
    // The fetcher is shared by both kinds, so it gets the deadline for videos. The size limit is
    // chosen for each fetch in fetchAndDecrypt.
    limits.deadlineMs = downloadBoundsFor(MediaKind::video).deadlineMs;
    fetcher_ = std::make_unique<MediaFetcher>(limits);
}

// Suspended coroutines share this flag through their own copies of the pointer, so they can still
// read it after the object is gone.
MediaDownloader::~MediaDownloader() { *alive_ = false; }

// Created on first use, so startUp() runs once per downloader and not in the constructor.
CacheFolderBudget& MediaDownloader::budget() {
    if (!budget_) {
        budget_ = std::make_unique<CacheFolderBudget>(cacheDirectory(), options_.cacheMaxBytes);
        budget_->startUp();
    }
    return *budget_;
}

MediaDownloader& MediaDownloader::instance() {
    // The instance is never deleted, so its destructor does not run during program exit.
    static MediaDownloader* d = new MediaDownloader();
    return *d;
}

QString MediaDownloader::cacheDirectory() const {
    QString dir = options_.cacheDirectory;
    if (dir.isEmpty()) {
        ChatSdk::instance();
        dir = QDir(temporaryDirectory()).filePath(QStringLiteral("brisel_media_decrypted"));
    }
    // The folder is created on every call, so it comes back if something deletes it while the
    // program runs.
    QDir().mkpath(dir);
    return dir;
}

// The suffix keeps a thumbnail apart from the full file of the same id: "m1_t.qmb1" and "m1.qmb1".
// Both can therefore be downloaded at the same time.
QString MediaDownloader::cipherFile(const QString& mediaId, bool isThumb) const {
    return QDir(cacheDirectory())
        .filePath(mediaId + (isThumb ? QStringLiteral("_t") : QString()) + QStringLiteral(".qmb1"));
}

QString MediaDownloader::cachedFile(const QString& folder, const QString& ext, bool isThumb, const QString& mediaId) {
    const QString stem = mediaId + (isThumb ? QStringLiteral("_t") : QString());
    const QString file = QDir(folder).filePath(stem + QLatin1Char('.') + ext);
    // The returned path need not exist. It is also the name a new download will write to, so
    // callers must check the size.
    if (QFileInfo::exists(file) || !QFileInfo(folder).isDir()) {
        return file;
    }
    // The deciphered file takes the extension its content shows, which may
    // differ from the one asked for (a thumbnail named ".jpg" that is a
    // PNG): found under its own name, it is not fetched and deciphered again.
    const QFileInfoList entries =
        QDir(folder).entryInfoList({stem + QStringLiteral(".*")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& e : entries) {
        // The name filter is a wildcard match that ignores case, so an id containing "*" could
        // match other files. This exact test of the stem rules them out. The dot also keeps
        // "m1_t.jpg" from matching the stem "m1".
        if (!e.fileName().startsWith(stem + QLatin1Char('.'))) {
            continue;
        }
        const QString name = e.fileName();
        // Only the last extension counts: "m1.jpg.part" gives "part" and is skipped, as it is
        // unfinished plaintext. "qmb1" is still ciphertext. A "bin" file is returned only if "bin"
        // was asked for, by the check at the top.
        const QString x = name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLower();
        if (x == QLatin1String("bin") || x == QLatin1String("qmb1") || x == QLatin1String("part")) {
            continue;
        }
        // An empty file does not count as a hit, in line with the size test in fetchAndDecrypt.
        if (e.size() > 0) {
            return e.filePath();
        }
    }
    return file;
}

QString MediaDownloader::targetFile(const QString& mediaId, const QString& ext, bool isThumb) const {
    return cachedFile(cacheDirectory(), ext, isThumb, mediaId);
}

QCoro::Task<std::optional<QString>> MediaDownloader::resolveAndDownload(QVariantMap descriptor, QString ext,
                                                                        bool isThumb) {
    const std::optional<QString> mediaId = descriptorText(descriptor, QStringLiteral("mediaId"));
    if (!mediaId || !isSafeMediaId(*mediaId)) {
        ImLogger::instance().warn(kMediaCat, QStringLiteral("download resolve: missing mediaId"));
        co_return std::nullopt;
    }
    const std::optional<QString> cipherUrl =
        descriptorText(descriptor, isThumb ? QStringLiteral("cipherThumbUrl") : QStringLiteral("cipherUrl"));
    if (!cipherUrl || cipherUrl->isEmpty()) {
        ImLogger::instance().warn(kMediaCat, QStringLiteral("download resolve: missing cipherUrl"),
                                  {{"mediaId", *mediaId}, {"isThumb", isThumb}});
        co_return std::nullopt;
    }
    // The extension becomes part of a file name.
    if (!isSafeFileExtension(ext)) {
        // This name is provisional: fixFileExtension goes over the file once it has been
        // deciphered.
        ext = isThumb ? QStringLiteral("jpg") : QStringLiteral("bin");
    }
    ChatSdk::instance();
    // Copied before the first wait; reading the member afterwards would touch an object that may
    // be gone.
    const auto alive = alive_;
    auto r1 = node_prefs::readText(node_prefs::ossUrl);
    const std::optional<QString> c1 = co_await std::move(r1);
    auto r2 = node_prefs::readText(node_prefs::ossFailbackUrl);
    const std::optional<QString> c2 = co_await std::move(r2);
    if (!*alive) {
        co_return std::nullopt;
    }
    const std::optional<QString> key =
        isThumb ? descriptorFirst(descriptor, {QStringLiteral("thumbOssKey"), QStringLiteral("thumbnailOssKey")})
                : descriptorText(descriptor, QStringLiteral("ossKey"));
    const std::optional<QString> failback =
        isThumb ? descriptorFirst(descriptor,
                                  {QStringLiteral("failbackCipherThumbUrl"), QStringLiteral("failbackThumbnailUrl"),
                                   QStringLiteral("failbackThumbUrl"), QStringLiteral("thumbnailFailbackUrl")})
                : descriptorFirst(descriptor, {QStringLiteral("failbackCipherUrl"), QStringLiteral("failbackFileUrl"),
                                               QStringLiteral("fileFailbackUrl")});
    // The descriptor's members are read one by one, so a member of the wrong type raises here,
    // before any download starts.
    const std::optional<QString> endpoint = descriptorText(descriptor, QStringLiteral("ossEndpoint"));
    std::optional<QString> nodeEndpoint;
    if (const auto& node = NodeService::instance().currentNode()) {
        nodeEndpoint = node->ossPublicEndpoint;
    }
    const QStringList candidates = buildMediaCandidateUrls(c1, c2, endpoint, failback, nodeEndpoint, key, *cipherUrl);
    ImLogger::instance().debug(kMediaCat, QStringLiteral("download resolve start"),
                               {{"mediaId", *mediaId}, {"isThumb", isThumb}, {"candidateCount", candidates.size()}});
    auto shared = downloadShared(candidates, ext, isThumb, *mediaId);
    auto file = co_await std::move(shared);
    co_return file;
}

QCoro::Task<std::optional<QString>> MediaDownloader::downloadShared(QStringList candidates, QString ext, bool isThumb,
                                                                    QString mediaId) {
    // Only the id and the kind form the key, "m1:t" or "m1:f". A caller that joins a running
    // download gets its result even if it passed another extension or other URLs.
    const QString k = mediaId + (isThumb ? QStringLiteral(":t") : QStringLiteral(":f"));
    if (auto it = inFlight_.constFind(k); it != inFlight_.constEnd()) {
        ImLogger::instance().debug(kMediaCat, QStringLiteral("download dedup hit"),
                                   {{"mediaId", mediaId}, {"isThumb", isThumb}});
        // The pointer is copied because the map entry is removed while this coroutine waits.
        std::shared_ptr<SharedFlight<std::optional<QString>>> flight = *it;
        auto file = co_await flight->wait();
        co_return file;
    }
    auto flight = std::make_shared<SharedFlight<std::optional<QString>>>();
    // There is no wait between the lookup above and this insert, so a second caller on the same
    // thread cannot slip in and start a duplicate download.
    inFlight_.insert(k, flight);
    const auto alive = alive_;
    std::optional<QString> file;
    // The failure is stored so that success and failure share the cleanup below. Otherwise an
    // exception would leave the entry in the map, and later calls would join a flight that never
    // finishes.
    std::exception_ptr failure;
    try {
        auto run = tryCandidates(candidates, ext, isThumb, mediaId);
        file = co_await std::move(run);
    } catch (...) {
        failure = std::current_exception();
    }
    // The entry goes before the waiters are told, so a request made in response starts a new
    // download instead of joining the finished one. If the downloader is gone, so is the map, but
    // the waiters still get their answer.
    if (*alive) {
        inFlight_.remove(k);
    }
    if (failure) {
        flight->fail(failure);
        std::rethrow_exception(failure);
    }
    flight->resolve(file);
    co_return file;
}

// Returns the first file obtained, or null once the list is used up. An empty list gives null at
// once.
QCoro::Task<std::optional<QString>> MediaDownloader::tryCandidates(QStringList candidates, QString ext, bool isThumb,
                                                                   QString mediaId) {
    const auto alive = alive_;
    const int count = static_cast<int>(candidates.size());
    for (int i = 0; i < count; ++i) {
        auto attempt = fetchAndDecrypt(candidates[i], ext, isThumb, mediaId);
        const std::optional<QString> file = co_await std::move(attempt);
        if (!*alive) {
            co_return std::nullopt;
        }
        if (file) {
            // Only a success after the first candidate is logged here, to show that the preferred
            // address failed.
            if (i > 0) {
                ImLogger::instance().info(
                    kMediaCat, QStringLiteral("download fallback candidate succeeded"),
                    {{"mediaId", mediaId}, {"isThumb", isThumb}, {"candidateIndex", i}, {"candidateCount", count}});
            }
            co_return file;
        }
        ImLogger::instance().warn(kMediaCat, QStringLiteral("download candidate failed"),
                                  {{"mediaId", mediaId},
                                   {"isThumb", isThumb},
                                   {"candidateIndex", i},
                                   {"candidateCount", count},
                                   {"url", truncateForLog(candidates[i])}});
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> MediaDownloader::fetchAndDecrypt(QString url, QString ext, bool isThumb,
                                                                     QString mediaId) {
    QElapsedTimer total;
    total.start();
    const auto alive = alive_;
    try {
        // Called for its effect: the start-up work on the cache folder is done before the lookup,
        // so it cannot take away a file that was just found.
        budget();
        const QString target = targetFile(mediaId, ext, isThumb);
        // A missing file has size 0, so this one test covers both missing and empty files.
        if (QFileInfo(target).size() > 0) {
            const QString hit = fixFileExtension(target);
            // Eviction starts with the least recently used files, so a hit has to mark its file as
            // used.
            touchCacheEntry(hit);
            ImLogger::instance().debug(
                kMediaCat, QStringLiteral("download cache hit"),
                {{"mediaId", mediaId}, {"isThumb", isThumb}, {"cacheSize", QFileInfo(hit).size()}});
            co_return hit;
        }
        ImLogger::instance().info(kMediaCat, QStringLiteral("download GET start"),
                                  {{"mediaId", mediaId}, {"isThumb", isThumb}, {"url", truncateForLog(url)}});
        QElapsedTimer step;
        step.start();
        const QString container = cipherFile(mediaId, isThumb);
        // A container left by an earlier candidate or run must not be taken for this download.
        QFile::remove(container);
        // A picture's container may not grow to a video's size.
        const MediaKind kind = isThumb || !isVideoExtension(ext) ? MediaKind::picture : MediaKind::video;
        // A thumbnail gets the picture limit whatever extension the caller passed.
        auto fetch = fetcher_->fetchToFile(url, container, {}, {}, downloadBoundsFor(kind).maxBytes);
        const MediaFetchResult fetched = co_await std::move(fetch);
        if (!*alive) {
            co_return std::nullopt;
        }
        // Thrown only to reach the handler below, so that fetch and decipher failures are logged
        // in one place and both end in null.
        if (!fetched.ok) {
            throw std::runtime_error(
                (httpErrorKindName(fetched.error->kind) + QStringLiteral(": ") + fetched.error->message).toStdString());
        }
        const qint64 cipherSize = QFileInfo(container).size();
        ImLogger::instance().info(
            kMediaCat, QStringLiteral("download GET done"),
            {{"mediaId", mediaId}, {"isThumb", isThumb}, {"cipherSize", cipherSize}, {"durationMs", step.elapsed()}});
        ImLogger::instance().debug(kMediaCat, QStringLiteral("download decrypt start"),
                                   {{"mediaId", mediaId}, {"cipherSize", cipherSize}});
        step.restart();
        // An empty keyFor makes decryptMediaFile use the key service.
        auto decrypt = decryptMediaFile(container, mediaId, target, options_.keyFor);
        co_await std::move(decrypt);
        if (!*alive) {
            co_return std::nullopt;
        }
        // From here on only result is valid, because correcting the extension may have changed the
        // file's name.
        const QString result = fixFileExtension(target);
        const qint64 plainSize = QFileInfo(result).size();
        ImLogger::instance().info(
            kMediaCat, QStringLiteral("download decrypt done"),
            {{"mediaId", mediaId}, {"isThumb", isThumb}, {"plainSize", plainSize}, {"durationMs", step.elapsed()}});
        // The ciphertext is no longer needed once the plaintext is in place. It goes before the
        // new file is reported to the budget.
        QFile::remove(container);
        budget().added(result);
        ImLogger::instance().info(kMediaCat, QStringLiteral("download complete"),
                                  {{"mediaId", mediaId},
                                   {"isThumb", isThumb},
                                   {"plainSize", plainSize},
                                   {"totalMs", total.elapsed()},
                                   {"cachePath", result}});
        co_return result;
    } catch (...) {
        // Without the downloader nobody is left to use the result, so the failure is dropped
        // without a log line.
        if (!*alive) {
            co_return std::nullopt;
        }
        ImLogger::instance().error(kMediaCat, QStringLiteral("download failed"),
                                   {{"mediaId", mediaId},
                                    {"isThumb", isThumb},
                                    {"totalMs", total.elapsed()},
                                    {"error", describeException(std::current_exception())}});
    }
    // An unknown key or a tag mismatch ends here like a network error: the caller sees null and
    // tries the next URL, which may hold an intact copy.
    co_return std::nullopt;
}

}  // namespace qv
