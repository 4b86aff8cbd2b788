#pragma once

// A session header source that answers the map the test set, or fails
// with the error the test set; it counts the headers asked for.

#include <QString>
#include <QVariantMap>
#include <stdexcept>

#include "core/logging/im_logger.h"
#include "support/copied.h"

namespace qv::test {

struct FakeSessionHeaderSource : SessionHeaderSource {
    QVariantMap answer;
    QString failure;  // non-empty: the header fails with this error
    int calls = 0;

    QCoro::Task<QVariantMap> header() override {
        ++calls;
        if (!failure.isEmpty()) {
            throw std::runtime_error(failure.toStdString());
        }
        co_return test::copied(answer);
    }
};

}  // namespace qv::test
