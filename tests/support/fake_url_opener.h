#pragma once

// A fake of the web links' opener: each address asked for, answered by the
// test's answer (or a thrown failure, as a system without a browser may).

#include <QStringList>
#include <stdexcept>

#include "ui/kit/external_url.h"

namespace qv::test {

class FakeUrlOpener : public ui::UrlOpener {
public:
    QStringList opened;
    bool answer = true;
    bool throws = false;

    bool open(const QUrl& url) override {
        opened << url.toString();
        if (throws) throw std::runtime_error("no browser");
        return answer;
    }
};

}  // namespace qv::test
