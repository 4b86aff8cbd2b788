#pragma once

#include <QtGlobal>

namespace qv {

// What a download is for: it decides how many bytes and how much time a
// sender's URL may cost.
enum class MediaKind { picture, voice, video, file };

// Bounds of one download: the byte cap (the sending side's limit for the
// kind, plus room for the cipher container's header and tag), the
// whole-transfer deadline and the longest silence between answer bytes.
struct DownloadBounds {
    qint64 maxBytes = 0;
    qint64 deadlineMs = 0;
    qint64 idleMs = 0;
};

inline constexpr qint64 kCipherContainerSlack = 4096;

constexpr DownloadBounds downloadBoundsFor(MediaKind kind) {
    constexpr qint64 mib = 1024 * 1024;
    constexpr qint64 minute = 60'000;
    switch (kind) {
        case MediaKind::picture:
            return {100 * mib + kCipherContainerSlack, 10 * minute, 2 * minute};
        case MediaKind::voice:
            return {20 * mib + kCipherContainerSlack, 5 * minute, 2 * minute};
        case MediaKind::video:
            return {500 * mib + kCipherContainerSlack, 60 * minute, 2 * minute};
        case MediaKind::file:
            return {20 * 1024 * mib, 12 * 60 * minute, 5 * minute};
    }
    return {};
}

}  // namespace qv
