#pragma once

// Where a chat page opened from a toast or the banner goes, for tests.

#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "ui/kit/detail_pane_controller.h"
#include "ui/kit/detail_pane_navigation.h"
#include "ui/shell/conversation_opening.h"

namespace qv::test {

// A root navigator that records what happens to it.
class RecordingNavigator final : public ui::PageNavigator {
public:
    bool canPop() const override { return depth > 1; }
    void pop() override {
        --depth;
        ++pops;
    }
    void push(const QVariant& page) override {
        ++depth;
        pushed.append(page);
    }
    int depth = 1;
    int pops = 0;
    QVariantList pushed;
};

// The test's pane while usePane, else its recording navigator; each page is
// a map of its key, arguments and whether a notification opened it, or
// nothing when no chat screen is bound.
class FakeChatPageHost final : public ui::ChatPageHost {
public:
    ui::DetailPaneController* pane() override { return usePane ? &detailPane : nullptr; }
    std::shared_ptr<ui::PageNavigator> rootNavigator() override {
        // Not owned: the navigator lives as long as the fake.
        return std::shared_ptr<ui::PageNavigator>(std::shared_ptr<ui::PageNavigator>(), &navigator);
    }
    std::optional<QVariant> chatPage(const QVariantMap& args, const QString& key, bool fromNotification) override {
        if (!chatScreenBound) return std::nullopt;
        return QVariant(QVariantMap{{"key", key}, {"args", args}, {"fromNotification", fromNotification}});
    }

    ui::DetailPaneController detailPane;
    bool usePane = true;
    bool chatScreenBound = true;
    RecordingNavigator navigator;
};

}  // namespace qv::test
