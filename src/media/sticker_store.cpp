/*
 * Adds, removes and syncs favourite stickers, asking the server first and changing the local table
 * only once it has agreed. Server items arrive as camelCase maps, stickerRowFromServer turns them
 * into snake_case rows, and FavoriteSticker::fromMap reads those rows for the callers. Storage,
 * file cache and picture preparation are replaceable parts that attach() sets together.
 * syncFromServer, preprocess, uploadAndSave, favoriteFromUrl and remove catch std::exception and
 * answer with a log line, an empty value or an error text; cacheLocally and loadFavorites let it
 * through to their caller.
 */
#include "media/sticker_store.h"

#include <QFile>
#include <QUrl>
#include <stdexcept>

#include "core/logging/console_log_buffer.h"
#include "core/net/api_client.h"
#include "core/net/api_result_map.h"
#include "core/net/http_client.h"
#include "core/net/path_segment.h"
#include "core/sdk/payload_readers.h"
#include "im/content/content_types.h"
#include "media/oss_failback_image_cache.h"
#include "media/sticker_storage.h"
#include "media/upload_service.h"

namespace qv {
namespace {

const QString kStickersPath = QStringLiteral("/api/v1/stickers");

// A REST failure: the message of its error map.
QString stickerHttpErrorText(const HttpError& error) {
    return toStringOrEmpty(apiErrorResult(error).value(QStringLiteral("message")));
}

// A field that may be absent but, when present, must be a text.
QString stickerTextField(const QVariantMap& item, const char* key) {
    // Absent and null both read as an empty text; a number or a map throws, which stops the
    // operation before a malformed row is stored.
    const QVariant value = item.value(QLatin1String(key));
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() != QMetaType::QString) {
        throw std::runtime_error(std::string("sticker field ") + key + " is not a text");
    }
    return value.toString();
}

qint64 stickerWholeNumber(const QVariant& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong ||
                  value.typeId() == QMetaType::Int || value.typeId() == QMetaType::ULongLong)
               ? qint64(number)
               : 0;
}

}  // namespace

FavoriteSticker FavoriteSticker::fromMap(const QVariantMap& map) {
    FavoriteSticker sticker;
    sticker.id = toStringOrEmpty(map.value(QStringLiteral("id")));
    // The choice goes by the key's presence, not its value: a map holding an empty "original_url"
    // keeps the empty text even if "originalUrl" is filled.
    sticker.originalUrl =
        toStringOrEmpty(map.contains(QStringLiteral("original_url")) ? map.value(QStringLiteral("original_url"))
                                                                     : map.value(QStringLiteral("originalUrl")));
    const QVariant local = map.contains(QStringLiteral("local_path")) ? map.value(QStringLiteral("local_path"))
                                                                      : map.value(QStringLiteral("localPath"));
    // Rows without a cached file carry a null local_path; null and empty both leave localPath
    // unset, so a set path is never empty here.
    if (!local.isNull() && !toStringOrEmpty(local).isEmpty()) {
        sticker.localPath = toStringOrEmpty(local);
    }
    return sticker;
}

QVariantMap FavoriteSticker::toMap() const {
    QVariantMap map{{QStringLiteral("id"), id}, {QStringLiteral("original_url"), originalUrl}};
    // The key is left out when there is no path, and fromMap reads a missing key back as unset.
    if (localPath) map.insert(QStringLiteral("local_path"), *localPath);
    return map;
}

// The result always has all six keys. Without a cached file local_path is present but holds a null
// QVariant, which fromMap reads as no file.
QVariantMap stickerRowFromServer(const QVariantMap& item, const std::optional<QString>& localPath) {
    return QVariantMap{
        {QStringLiteral("id"), stickerTextField(item, "id")},
        {QStringLiteral("original_url"), stickerTextField(item, "originalUrl")},
        {QStringLiteral("local_path"), localPath ? QVariant(*localPath) : QVariant()},
        {QStringLiteral("is_favorite"), 1},
        {QStringLiteral("sort_order"), stickerWholeNumber(item.value(QStringLiteral("sortOrder")))},
        {QStringLiteral("created_at"), stickerWholeNumber(item.value(QStringLiteral("createdAt")))},
    };
}

QString stickerExtensionOf(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid()) return QStringLiteral(".png");
    // Only the path counts, so a query does not hide the type: "a.JPEG?w=2" has the path "a.JPEG",
    // is lowered to "a.jpeg" and gives ".jpg".
    const QString path = parsed.path().toLower();
    if (path.endsWith(QLatin1String(".gif"))) return QStringLiteral(".gif");
    if (path.endsWith(QLatin1String(".webp"))) return QStringLiteral(".webp");
    if (path.endsWith(QLatin1String(".jpg")) || path.endsWith(QLatin1String(".jpeg"))) return QStringLiteral(".jpg");
    return QStringLiteral(".png");
}

// Exactly one half of the pair is set. Callers test the first and may pass the second on as the
// error text.
std::pair<std::optional<QVariantMap>, std::optional<QString>> validateStickerReply(const QVariant& answer,
                                                                                   const QString& fallback) {
    if (answer.typeId() != QMetaType::QVariantMap) {
        return {std::nullopt, QStringLiteral("服务器返回格式异常")};
    }
    const QVariantMap map = answer.toMap();
    // Only a real boolean true is success; 1 or the text "true" goes on to the error branch. There
    // a non-empty message from the server wins over the caller's fallback.
    if (map.value(QStringLiteral("success")).typeId() == QMetaType::Bool &&
        map.value(QStringLiteral("success")).toBool()) {
        const QVariant data = map.value(QStringLiteral("data"));
        if (data.typeId() != QMetaType::QVariantMap) {
            return {std::nullopt, QStringLiteral("服务器返回数据格式异常")};
        }
        return {data.toMap(), std::nullopt};
    }
    const QVariant message = map.value(QStringLiteral("message"));
    if (message.typeId() == QMetaType::QString && !message.toString().isEmpty()) {
        return {std::nullopt, message.toString()};
    }
    return {std::nullopt, fallback};
}

std::optional<QString> ProcessStickerFileCache::lookup(const QString& url) {
    return OssFailbackImageCache::instance().cachedFile(url);
}

// Not a coroutine itself: it hands on the cache's own task, so the caller awaits that directly.
QCoro::Task<QString> ProcessStickerFileCache::download(QString url) {
    return OssFailbackImageCache::instance().file(std::move(url));
}

std::optional<QString> ProcessStickerFileCache::store(const QString& url, const QByteArray& bytes) {
    return OssFailbackImageCache::instance().store(url, bytes);
}

// With no co_await or co_return in it this is a plain function, so it throws at the call and not
// when the task is awaited. preprocess makes the call inside its try block for that reason too.
QCoro::Task<std::optional<QString>> NoStickerPreparation::prepare(QString) {
    throw std::runtime_error("no picture preparation is bound");
}

StickerStore::StickerStore(std::shared_ptr<StickerStorage> storage, HttpClient* rest,
                           std::shared_ptr<StickerFileCache> cache, std::shared_ptr<UploadService> uploads,
                           std::shared_ptr<StickerPreparation> preparation)
    : rest_(rest), uploads_(std::move(uploads)) {
    // attach() fills in defaults for these three. A null rest_ or uploads_ is kept as it is and
    // resolved on use, by rest() and by the first upload.
    attach(std::move(storage), std::move(cache), std::move(preparation));
}

StickerStore::~StickerStore() = default;

StickerStore& StickerStore::instance() {
    // Allocated once and never deleted, so its destructor does not run during process exit, when
    // objects it refers to may already be gone.
    static StickerStore* store = new StickerStore(nullptr);
    return *store;
}

void StickerStore::attach(std::shared_ptr<StickerStorage> storage, std::shared_ptr<StickerFileCache> cache,
                          std::shared_ptr<StickerPreparation> preparation) {
    // Each pointer is non-null afterwards, which storage() and the operations rely on when they
    // dereference without a check. A null argument puts the default back; it does not keep the
    // part attached before.
    storage_ = storage ? std::move(storage) : std::make_shared<NoStickerStorage>();
    cache_ = cache ? std::move(cache) : std::make_shared<ProcessStickerFileCache>();
    preparation_ = preparation ? std::move(preparation) : std::make_shared<NoStickerPreparation>();
}

// The process's client is looked up at each call and not stored, so building the store does not
// touch ApiClient.
HttpClient& StickerStore::rest() { return rest_ ? *rest_ : ApiClient::instance().httpClient(); }

QCoro::Task<void> StickerStore::syncFromServer() {
    // Held for the whole sync: attach() may replace storage_ while a request is pending, and this
    // copy keeps the old table alive and all rows of one sync in the same place.
    const std::shared_ptr<StickerStorage> storage = storage_;
    try {
        for (int page = 0; page < kMaxSyncPages; ++page) {
            auto getting =
                rest().get(kStickersPath, {{QStringLiteral("page"), page}, {QStringLiteral("limit"), kPageLimit}});
            const HttpOutcome outcome = co_await std::move(getting);
            if (!outcome.ok()) {
                consoleLog(QStringLiteral("Error syncing stickers from backend: ") +
                           stickerHttpErrorText(outcome.error()));
                co_return;
            }
            const QVariantMap answer = outcome.response().data.toMap();
            const QVariant data = answer.value(QStringLiteral("data"));
            // An answer of the wrong shape ends the sync without a log line. Rows written from
            // earlier pages stay.
            if (!isTrue(answer.value(QStringLiteral("success"))) || data.typeId() != QMetaType::QVariantMap ||
                data.toMap().value(QStringLiteral("items")).typeId() != QMetaType::QVariantList) {
                co_return;
            }
            const QVariantList items = data.toMap().value(QStringLiteral("items")).toList();
            for (const QVariant& item : items) {
                // An entry that is not a map is skipped, whereas a map with a non-text id or
                // originalUrl makes cacheLocally throw, which ends the whole sync in the catch
                // below.
                if (item.typeId() != QMetaType::QVariantMap) continue;
                // With download off this only looks in the cache, so a sync of many stickers
                // fetches no pictures.
                auto caching = cacheLocally(item.toMap(), false);
                const QVariantMap row = co_await std::move(caching);
                auto upserting = storage->upsertSticker(row);
                co_await std::move(upserting);
            }
            // An empty page ends the sync whatever it says about more.
            if (items.isEmpty() || !isTrue(data.toMap().value(QStringLiteral("hasMore")))) {
                co_return;
            }
        }
        // Reached only when the last permitted page still held items and reported hasMore; the
        // rows read up to then are kept.
        consoleLog(QStringLiteral("Error syncing stickers from backend: more than %1 pages").arg(kMaxSyncPages));
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("Error syncing stickers from backend: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QVariantMap> StickerStore::cacheLocally(QVariantMap item, bool download) {
    // Read before any cache access, so a malformed originalUrl throws without causing a download.
    const QString url = stickerTextField(item, "originalUrl");
    std::optional<QString> local;
    // Keeps the cache alive across the download even if attach() replaces cache_ meanwhile.
    const std::shared_ptr<StickerFileCache> cache = cache_;
    if (!url.isEmpty()) {
        local = cache->lookup(url);
        // A download that throws is not caught here: the caller gets no row at all, not one
        // without a file. An item with an empty URL skips this and gets a null local_path.
        if (!local && download) {
            auto fetching = cache->download(url);
            local = co_await std::move(fetching);
        }
    }
    co_return stickerRowFromServer(item, local);
}

QCoro::Task<std::optional<QString>> StickerStore::preprocess(QString sourcePath) {
    try {
        const std::shared_ptr<StickerPreparation> preparation = preparation_;
        auto preparing = preparation->prepare(sourcePath);
        std::optional<QString> prepared = co_await std::move(preparing);
        // A path whose file does not exist counts as no result, so the caller is not handed
        // something it cannot upload.
        if (prepared && !QFile::exists(*prepared)) {
            prepared.reset();
        }
        co_return prepared;
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("Error preprocessing sticker: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<StickerResult> StickerStore::uploadAndSave(QString file) {
    try {
        // Created on the first upload when none was given, then kept for later ones. The local
        // copy holds it while the upload is suspended.
        if (!uploads_) uploads_ = std::make_shared<UploadService>(rest_);
        const std::shared_ptr<UploadService> uploads = uploads_;
        auto uploading = uploads->upload(QStringLiteral("stickers"), file);
        const MediaUploadResult uploaded = co_await std::move(uploading);
        // Success without a URL is treated as failure, because the next request registers the
        // sticker by that URL.
        if (!uploaded.success || !uploaded.url || uploaded.url->isEmpty()) {
            co_return StickerResult{std::nullopt, uploaded.message.value_or(QStringLiteral("上传失败"))};
        }
        // The upload only places the file; this second request makes it one of the user's stickers
        // and returns the item with its id.
        auto posting = rest().post(kStickersPath, HttpBody::json(QVariantMap{{QStringLiteral("url"), *uploaded.url}}));
        const HttpOutcome outcome = co_await std::move(posting);
        if (!outcome.ok()) {
            co_return StickerResult{std::nullopt, stickerHttpErrorText(outcome.error())};
        }
        const auto [data, error] = validateStickerReply(outcome.response().data, QStringLiteral("保存贴图失败"));
        if (!data) {
            co_return StickerResult{std::nullopt, error};
        }
        // The picked file is the picture: no download of what was just sent.
        const QString url = stickerTextField(*data, "originalUrl");
        std::optional<QString> local;
        QFile source(file);
        // The bytes are stored under the originalUrl of the server's reply, since that is the key
        // cacheLocally looks up in a later sync. If the file cannot be read, the sticker is still
        // saved, with no local path.
        if (!url.isEmpty() && source.open(QIODevice::ReadOnly)) {
            local = cache_->store(url, source.readAll());
        }
        const QVariantMap row = stickerRowFromServer(*data, local);
        auto upserting = storage_->upsertSticker(row);
        co_await std::move(upserting);
        // Built from the stored row, so the caller sees the values a later load would start from.
        co_return StickerResult{FavoriteSticker::fromMap(row), std::nullopt};
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("Error uploading and saving sticker: ") + QString::fromUtf8(e.what()));
        co_return StickerResult{std::nullopt, QStringLiteral("上传失败")};
    }
}

QCoro::Task<StickerResult> StickerStore::favoriteFromUrl(QString url) {
    try {
        // The server gets the URL as it was passed in; the cached file and the row use the
        // originalUrl it answers with.
        auto posting = rest().post(kStickersPath, HttpBody::json(QVariantMap{{QStringLiteral("url"), url}}));
        const HttpOutcome outcome = co_await std::move(posting);
        if (!outcome.ok()) {
            co_return StickerResult{std::nullopt, stickerHttpErrorText(outcome.error())};
        }
        const auto [data, error] = validateStickerReply(outcome.response().data, QStringLiteral("收藏失败"));
        if (!data) {
            co_return StickerResult{std::nullopt, error};
        }
        // With download on, a picture missing from the cache is fetched before the row is written.
        // If that throws, the catch below answers with the failure text and no row is stored.
        auto caching = cacheLocally(*data, true);
        const QVariantMap row = co_await std::move(caching);
        auto upserting = storage_->upsertSticker(row);
        co_await std::move(upserting);
        co_return StickerResult{FavoriteSticker::fromMap(row), std::nullopt};
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("Error caching sticker from URL: ") + QString::fromUtf8(e.what()));
        co_return StickerResult{std::nullopt, QStringLiteral("收藏失败")};
    }
}

QCoro::Task<std::pair<bool, std::optional<QString>>> StickerStore::remove(QString stickerId) {
    using Answer = std::pair<bool, std::optional<QString>>;
    try {
        // The helper yields no path for an id it does not accept; the removal then fails before
        // any request is sent.
        const auto path = pathWithId(kStickersPath + QLatin1Char('/'), stickerId);
        if (!path) {
            co_return Answer{false, QStringLiteral("删除失败")};
        }
        auto deleting = rest().del(*path);
        const HttpOutcome outcome = co_await std::move(deleting);
        // Every failure up to the local delete returns early and leaves the row, so the sticker
        // stays in the list while the server may still have it.
        if (!outcome.ok()) {
            co_return Answer{false, stickerHttpErrorText(outcome.error())};
        }
        const QVariant answer = outcome.response().data;
        if (answer.typeId() != QMetaType::QVariantMap) {
            co_return Answer{false, QStringLiteral("服务器返回格式异常")};
        }
        const QVariantMap map = answer.toMap();
        // A refusal shows the server's own message if it is a non-empty text, otherwise the
        // general one.
        if (!isTrue(map.value(QStringLiteral("success")))) {
            const QVariant message = map.value(QStringLiteral("message"));
            co_return Answer{false, message.typeId() == QMetaType::QString && !message.toString().isEmpty()
                                        ? message.toString()
                                        : QStringLiteral("删除失败")};
        }
        // The row goes last, after the server has confirmed. Dropped earlier, it would come back
        // with the next sync if the server had refused.
        auto dropping = storage_->deleteSticker(stickerId);
        co_await std::move(dropping);
        co_return Answer{true, std::nullopt};
    } catch (const std::exception& e) {
        consoleLog(QStringLiteral("Error removing sticker: ") + QString::fromUtf8(e.what()));
        co_return Answer{false, QStringLiteral("删除失败")};
    }
}

QCoro::Task<QList<FavoriteSticker>> StickerService::loadFavorites() const {
    // store_ is read before the first suspension, since a QCoro task starts running at once. The
    // StickerService may thus be a temporary from instance() that is gone when the rows arrive.
    auto loading = store_->storage().loadFavoriteStickers();
    const QVariantList rows = co_await std::move(loading);
    QList<FavoriteSticker> favourites;
    for (const QVariant& row : rows) {
        // Keeps the order the storage delivered; nothing is sorted or filtered here.
        favourites.append(FavoriteSticker::fromMap(row.toMap()));
    }
    co_return favourites;
}

}  // namespace qv
