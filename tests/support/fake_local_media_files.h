#pragma once

// The chat's local media files for tests: a temporary folder the test
// names ("" : none), and the recordings remembered for their URLs.

#include <QMap>
#include <QString>

#include "im/content/chat_media.h"

namespace qv::test {

struct FakeLocalMediaFiles : LocalMediaFiles {
    QString folder;
    QMap<QString, QString> rememberedVoices;

    QString temporaryFolder() override { return folder; }
    void rememberLocalVoice(QString url, QString path) override { rememberedVoices.insert(url, path); }
};

}  // namespace qv::test
