#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qv {

struct ArchiveEntry {
    QString name;
    QByteArray data;
};

// A tar archive built in memory and compressed with gzip (level 6). Every
// entry is a regular file with mode 0644; adding a name that is already
// present replaces that entry in place.
class LogArchive {
public:
    static constexpr int kGzipLevel = 6;

    void add(const QString& name, const QByteArray& data);
    int count() const { return static_cast<int>(entries_.size()); }
    const QList<ArchiveEntry>& entries() const { return entries_; }

    // Throws std::runtime_error with the library's message.
    QByteArray toTarGz() const;

private:
    QList<ArchiveEntry> entries_;
};

// The regular files of a tar.gz, in archive order. Throws
// std::runtime_error for data that is not one.
QList<ArchiveEntry> readTarGz(const QByteArray& bytes);

}  // namespace qv
