#pragma once

// The chat pages a test's openers make: each call written down, the page
// the test's answer makes (none: nothing opens).

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "ui/kit/chat_pages.h"

namespace qv::test {

class FakeChatPageFactory final : public ui::ChatPageFactory {
public:
    struct Call {
        QVariantMap args;
        QString key;
        bool fromNotification = false;
    };

    QVariant page(const QVariantMap& args, const QString& key, bool fromNotification) override {
        calls.append({args, key, fromNotification});
        return answer ? answer(args, key, fromNotification) : QVariant();
    }

    std::function<QVariant(const QVariantMap& args, const QString& key, bool fromNotification)> answer;
    QList<Call> calls;
};

}  // namespace qv::test
