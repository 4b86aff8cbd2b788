#pragma once

// The stickers' picture cache for tests: the files of the URLs in cached,
// downloads recorded and written into folder as "downloaded", stored bytes
// written there too.

#include <QFile>
#include <QMap>
#include <QStringList>
#include <stdexcept>

#include "media/sticker_store.h"

namespace qv::test {

struct FakeStickerFileCache : StickerFileCache {
    QString folder;
    QMap<QString, QString> cached;
    QStringList downloads;

    std::optional<QString> lookup(const QString& url) override {
        return cached.contains(url) ? std::optional<QString>(cached.value(url)) : std::nullopt;
    }
    QCoro::Task<QString> download(QString url) override {
        downloads.append(url);
        const QString path = folder + QStringLiteral("/dl_%1").arg(downloads.size());
        if (!write(path, "downloaded")) throw std::runtime_error("cannot write the download");
        cached.insert(url, path);
        co_return path;
    }
    std::optional<QString> store(const QString& url, const QByteArray& bytes) override {
        const QString path = folder + QStringLiteral("/kept_%1").arg(cached.size());
        if (!write(path, bytes)) return std::nullopt;
        cached.insert(url, path);
        return path;
    }

private:
    static bool write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
};

}  // namespace qv::test
