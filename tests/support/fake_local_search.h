#pragma once

// The search page's search: records the keywords searched and answers what
// the test sets; without an answer it finds nothing and counts 0.

#include <QStringList>
#include <functional>

#include "im/conversations/search_service.h"

namespace qv::test {

struct FakeLocalSearch : LocalSearch {
    std::function<QCoro::Task<SearchResultMaps>(QString keyword)> answer;
    std::function<QCoro::Task<qint64>()> count;
    QStringList searched;

    QCoro::Task<SearchResultMaps> search(QString keyword) override {
        searched << keyword;
        if (!answer) co_return SearchResultMaps{};
        auto answering = answer(std::move(keyword));
        co_return co_await std::move(answering);
    }
    QCoro::Task<qint64> countIndexedMessages() override {
        if (!count) co_return 0;
        auto counting = count();
        co_return co_await std::move(counting);
    }
};

}  // namespace qv::test
