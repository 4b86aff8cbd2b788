#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace qv {

// Makes a picked picture ready for the sticker library, off the UI thread.
// GIF and WebP bytes are kept as they are (an animation stays animated);
// any other picture becomes a 300 x 300 PNG of its centred square. The file
// is named after the MD5 of its bytes, so the same picture gives the same
// name.
class StickerPreprocessor {
public:
    static constexpr int kSide = 300;

    // The written path; none when the picture does not decode or cannot be
    // written. On the calling thread.
    static std::optional<QString> prepareNow(const QString& sourcePath, const QString& tempDirPath);
    // The same on a pool thread, into the client's temporary folder.
    static QCoro::Task<std::optional<QString>> prepare(QString sourcePath);
};

}  // namespace qv
