#pragma once

// The composer's send target for tests: the texts, stickers and dice it was
// handed, each taken or refused as the test sets.

#include <QList>
#include <QStringList>
#include <QVariantMap>

#include "ui/composer/chat_input_state.h"

namespace qv::test {

struct FakeChatSendTarget : ui::ChatSendTarget {
    bool accepts = true;
    QStringList texts;
    QList<QVariantMap> stickers;
    int dice = 0;

    bool sendText(const QString& text) override {
        texts.append(text);
        return accepts;
    }
    bool sendSticker(const QVariantMap& sticker) override {
        stickers.append(sticker);
        return accepts;
    }
    bool sendDice() override {
        ++dice;
        return accepts;
    }
};

}  // namespace qv::test
