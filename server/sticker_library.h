#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace qv::server {

class ServerDatabase;

// Each user's favourite stickers, in the server's SQLite file. Items are
// {id, originalUrl, sortOrder, createdAt}; a new favourite gets the highest
// sort order of its owner so that it lists first.
class StickerLibrary {
public:
    explicit StickerLibrary(ServerDatabase& db) : db_(db) {}

    void ensureSchema();

    // One page of the user's favourites, highest sort order first:
    // {items, hasMore}.
    QJsonObject page(qint64 userId, int page, int limit);
    QJsonObject add(qint64 userId, const QString& url);
    // False when the user has no sticker of that id.
    bool remove(qint64 userId, const QString& stickerId);
    int count(qint64 userId);

private:
    ServerDatabase& db_;
};

}  // namespace qv::server
