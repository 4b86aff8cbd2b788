/*
 * Hands one set of beauty values to the media engine and logs them in one line. Style 0 goes out
 * as Smooth and anything else as Nature, so -1 or 7 also gives Nature; the other three values pass
 * unchanged.
 */
#include "features/meetings/beauty_settings.h"

#include <QDebug>

#include "platform/rtc/rtc_engine.h"

namespace qv::meetings {

void EngineBeautyApplier::applyBeauty(const BeautySettings& s) {
    // Without an engine nothing is logged either, so a log line means the values were handed over.
    if (!engine_) return;
    engine_->setBeautyStyle(s.style == 0 ? platform::RtcBeautyStyle::Smooth : platform::RtcBeautyStyle::Nature, s.level,
                            s.whiteness, s.ruddy);
    const QString line = QStringLiteral("[MeetingMediaRoom] 美颜设置: style=%1, beauty=%2, whiteness=%3, ruddy=%4")
                             .arg(s.style)
                             .arg(s.level)
                             .arg(s.whiteness)
                             .arg(s.ruddy);
    if (print_)
        print_(line);
    else
        qDebug().noquote() << line;
}

}  // namespace qv::meetings
