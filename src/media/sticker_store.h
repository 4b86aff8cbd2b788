#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace qv {

class HttpClient;
class StickerStorage;
class UploadService;

// One favourite sticker as the panel and the menu see it.
struct FavoriteSticker {
    QString id;
    QString originalUrl;
    std::optional<QString> localPath;

    // From a row map ("original_url" before "originalUrl", "local_path"
    // before "localPath").
    static FavoriteSticker fromMap(const QVariantMap& map);
    // {id, original_url, local_path (only when set)}.
    QVariantMap toMap() const;
    bool operator==(const FavoriteSticker&) const = default;
};

struct StickerResult {
    std::optional<FavoriteSticker> sticker;
    std::optional<QString> error;
};

// The URL-keyed file cache that holds the stickers' pictures.
class StickerFileCache {
public:
    virtual ~StickerFileCache() = default;
    // The cached file of a URL, without network.
    virtual std::optional<QString> lookup(const QString& url) = 0;
    // Fetches a URL into the cache and answers its file; raises on failure.
    virtual QCoro::Task<QString> download(QString url) = 0;
    // Stores bytes under a URL (valid for 30 days from now); the file, or
    // none when it could not be written.
    virtual std::optional<QString> store(const QString& url, const QByteArray& bytes) = 0;
};

// The process's picture cache, the one the chat's pictures are shown from.
class ProcessStickerFileCache final : public StickerFileCache {
public:
    std::optional<QString> lookup(const QString& url) override;
    QCoro::Task<QString> download(QString url) override;
    std::optional<QString> store(const QString& url, const QByteArray& bytes) override;
};

// How a picked picture is prepared before it is uploaded as a sticker, off
// the UI thread: the written file, or none.
class StickerPreparation {
public:
    virtual ~StickerPreparation() = default;
    virtual QCoro::Task<std::optional<QString>> prepare(QString source) = 0;
};

// A store the application has not handed its preparation (the tests that
// only sync, add and remove): every preparation fails with a console line.
class NoStickerPreparation final : public StickerPreparation {
public:
    QCoro::Task<std::optional<QString>> prepare(QString source) override;
};

// The user's favourite-sticker library: the server's list ("/api/v1/stickers")
// paged into the stickers table, adds from a local picture or a picture URL,
// removals, and the preparation of a picked picture. Rows go to its
// StickerStorage; no operation throws, failures come back as the texts the
// panel and the menu show.
class StickerStore {
public:
    static constexpr int kPageLimit = 50;
    // A server that answers hasMore on every page is asked at most this many
    // pages in one sync (5000 stickers).
    static constexpr int kMaxSyncPages = 100;

    // storage null: keeps no rows (NoStickerStorage); rest null: the
    // process's REST client; cache null: the process's picture cache;
    // preparation null: none (NoStickerPreparation).
    explicit StickerStore(std::shared_ptr<StickerStorage> storage, HttpClient* rest = nullptr,
                          std::shared_ptr<StickerFileCache> cache = {}, std::shared_ptr<UploadService> uploads = {},
                          std::shared_ptr<StickerPreparation> preparation = {});
    ~StickerStore();
    // The process's library, made without storage: the application attaches
    // the store's table, the picture cache and the picture preparation once,
    // before any page asks for stickers.
    static StickerStore& instance();
    void attach(std::shared_ptr<StickerStorage> storage, std::shared_ptr<StickerFileCache> cache,
                std::shared_ptr<StickerPreparation> preparation);
    StickerStorage& storage() const { return *storage_; }

    // Pages of kPageLimit from page 0 while the answer says hasMore and the
    // page held items, at most kMaxSyncPages; each item is upserted with
    // the cached file it already has (nothing is downloaded). Never deletes
    // a local row; an error ends the loop with a console line.
    QCoro::Task<void> syncFromServer();
    QCoro::Task<std::optional<QString>> preprocess(QString sourcePath);
    QCoro::Task<StickerResult> uploadAndSave(QString file);
    QCoro::Task<StickerResult> favoriteFromUrl(QString url);
    // {success, error text or none}.
    QCoro::Task<std::pair<bool, std::optional<QString>>> remove(QString stickerId);

    // The row of a server item with its cached file (fetched first when
    // download is on and the cache has none); raises on an item whose id or
    // originalUrl is not a text.
    QCoro::Task<QVariantMap> cacheLocally(QVariantMap item, bool download = true);

private:
    HttpClient& rest();

    std::shared_ptr<StickerStorage> storage_;
    HttpClient* rest_;
    std::shared_ptr<StickerFileCache> cache_;
    std::shared_ptr<UploadService> uploads_;
    std::shared_ptr<StickerPreparation> preparation_;
};

// The row map of a server sticker item (is_favorite 1, sort_order and
// created_at cut to integers, 0 when absent); raises std::runtime_error when
// "id" or "originalUrl" is present and not a text.
QVariantMap stickerRowFromServer(const QVariantMap& item, const std::optional<QString>& localPath);

// ".gif", ".webp", ".jpg" by the URL's path; ".png" for anything else.
QString stickerExtensionOf(const QString& url);

// The data map of a sticker answer, or the error text to show.
std::pair<std::optional<QVariantMap>, std::optional<QString>> validateStickerReply(const QVariant& answer,
                                                                                   const QString& fallback);

// The facade that the sticker panel and the message menu call.
class StickerService {
public:
    static StickerService instance() { return StickerService(StickerStore::instance()); }
    explicit StickerService(StickerStore& store) : store_(&store) {}

    // The local favourites, highest sort order first, then newest.
    QCoro::Task<QList<FavoriteSticker>> loadFavorites() const;
    StickerStore& store() const { return *store_; }

private:
    StickerStore* store_;
};

}  // namespace qv
