#pragma once

// A sticker picture's preparation, for tests.

#include <QStringList>
#include <optional>
#include <stdexcept>

#include "media/sticker_store.h"

namespace qv::test {

// Each source written down; answers the file the test sets, or raises when
// fails is set.
class FakeStickerPreparation final : public StickerPreparation {
public:
    QCoro::Task<std::optional<QString>> prepare(QString source) override {
        sources << source;
        if (fails) throw std::runtime_error("preparation failed");
        std::optional<QString> prepared = answer;
        co_return prepared;
    }
    QStringList sources;
    std::optional<QString> answer;
    bool fails = false;
};

}  // namespace qv::test
