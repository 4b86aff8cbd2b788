/*
 * Packs named byte arrays into a tar.gz held in memory, and unpacks such data again, by way of
 * libarchive. LogArchive only collects entries; toTarGz() does the whole conversion on each call
 * and leaves the collection unchanged. Both directions hold the library's handles in unique_ptrs,
 * so an exception from fail() at any step still frees them. The library calls depend on their
 * order: format and filter first, then open, then the entries, and for writing an explicit close.
 */
#include "core/logging/log_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace qv {
namespace {

struct ArchiveWriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchiveReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The message text belongs to the archive, which is freed while the exception unwinds, so it is
// copied into the exception here.
[[noreturn]] void fail(archive* a, const char* what) {
    const char* message = archive_error_string(a);
    throw std::runtime_error(std::string(what) + ": " + (message ? message : "unknown error"));
}

// Write callback of libarchive; target is the QByteArray given to archive_write_open2. Returning
// the full length reports the block as consumed.
la_ssize_t appendBytes(archive*, void* target, const void* buffer, size_t length) {
    static_cast<QByteArray*>(target)->append(static_cast<const char*>(buffer), static_cast<qsizetype>(length));
    return static_cast<la_ssize_t>(length);
}

}  // namespace

// Searches linearly by exact name. Adding a, b and then a again leaves the order a, b with the new
// data in a.
void LogArchive::add(const QString& name, const QByteArray& data) {
    for (ArchiveEntry& entry : entries_) {
        if (entry.name == name) {
            entry.data = data;
            return;
        }
    }
    entries_.append({name, data});
}

QByteArray LogArchive::toTarGz() const {
    // Declared before the archive handle and so destroyed after it: freeing an archive that is
    // still open can flush more bytes through appendBytes into this array.
    QByteArray out;
    std::unique_ptr<archive, ArchiveWriteDeleter> a(archive_write_new());
    if (!a) {
        throw std::runtime_error("archive_write_new failed");
    }
    if (archive_write_set_format_pax_restricted(a.get()) != ARCHIVE_OK) {
        fail(a.get(), "tar format");
    }
    if (archive_write_add_filter_gzip(a.get()) != ARCHIVE_OK) {
        fail(a.get(), "gzip filter");
    }
    const std::string level = std::to_string(kGzipLevel);
    // The option is addressed to the gzip filter by name, so that filter has to be added first.
    if (archive_write_set_filter_option(a.get(), "gzip", "compression-level", level.c_str()) != ARCHIVE_OK) {
        fail(a.get(), "gzip level");
    }
    // No padding of the last block beyond what tar itself needs.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open2(a.get(), &out, nullptr, appendBytes, nullptr, nullptr) != ARCHIVE_OK) {
        fail(a.get(), "open");
    }
    for (const ArchiveEntry& item : entries_) {
        std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
        const QByteArray name = item.name.toUtf8();
        archive_entry_set_pathname_utf8(entry.get(), name.constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        // The tar header precedes the data and carries its length, so the size must be set before
        // the header is written.
        archive_entry_set_size(entry.get(), item.data.size());
        if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) {
            fail(a.get(), "entry header");
        }
        if (!item.data.isEmpty() &&
            archive_write_data(a.get(), item.data.constData(), static_cast<size_t>(item.data.size())) < 0) {
            fail(a.get(), "entry data");
        }
    }
    // Closing writes the end of the tar and the rest of the gzip stream; before it succeeds, out
    // is incomplete.
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
        fail(a.get(), "close");
    }
    return out;
}

QList<ArchiveEntry> readTarGz(const QByteArray& bytes) {
    std::unique_ptr<archive, ArchiveReadDeleter> a(archive_read_new());
    if (!a) {
        throw std::runtime_error("archive_read_new failed");
    }
    // Only gzip and tar are enabled, so libarchive does not accept other archive formats here. The
    // memory is read in place, and bytes must stay unchanged until the handle is freed.
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_memory(a.get(), bytes.constData(), static_cast<size_t>(bytes.size())) != ARCHIVE_OK) {
        fail(a.get(), "open");
    }
    QList<ArchiveEntry> entries;
    archive_entry* entry = nullptr;
    int status = ARCHIVE_OK;
    while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK) {
        // Directories, links and the like are left out; the next header call skips their data.
        if (archive_entry_filetype(entry) != AE_IFREG) {
            continue;
        }
        const char* path = archive_entry_pathname_utf8(entry);
        // Falls back to the raw path when it cannot be had as UTF-8. The name is copied because
        // the entry belongs to the archive and is reused for the next header.
        ArchiveEntry item{QString::fromUtf8(path ? path : archive_entry_pathname(entry)), {}};
        char buffer[16384];
        la_ssize_t n = 0;
        // An entry of 40000 bytes arrives as 16384, 16384 and 7232 bytes; the following 0 ends the
        // loop, and a negative value is an error.
        while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0) {
            item.data.append(buffer, static_cast<qsizetype>(n));
        }
        if (n < 0) {
            fail(a.get(), "entry data");
        }
        entries.append(std::move(item));
    }
    // The loop also stops on errors and warnings; only a proper end of archive lets the list out,
    // so a damaged file yields no partial result.
    if (status != ARCHIVE_EOF) {
        fail(a.get(), "header");
    }
    return entries;
}

}  // namespace qv
