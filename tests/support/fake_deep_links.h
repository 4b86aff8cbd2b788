#pragma once

// The links of a test's own link service, with every dispatch recorded.

#include <QList>

#include "ui/shell/deep_links.h"

namespace qv::test {

class FakeDeepLinks : public ui::DeepLinks {
public:
    explicit FakeDeepLinks(ui::DeepLinkService& source) : source_(source) {}

    QList<ui::DeepLinkIntent> dispatched;

    std::optional<ui::DeepLinkIntent> initialIntent() override { return source_.initialIntent(); }
    QMetaObject::Connection subscribeIntents(QObject* ctx, std::function<void(ui::DeepLinkIntent)> listener) override {
        return source_.subscribeIntents(ctx, std::move(listener));
    }
    void dispatch(ui::DeepLinkIntent intent) override { dispatched.append(intent); }

private:
    ui::ServiceDeepLinks source_;
};

}  // namespace qv::test
