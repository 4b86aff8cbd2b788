#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QQmlParserStatus>

#include "im/conversations/conversation_sources.h"
#include "im/conversations/global_search_page_state.h"
#include "im/conversations/search_hit_list_model.h"
#include "im/conversations/search_service.h"
#include "ui/kit/page_services.h"

// The search and the conversation sources are Gui-free (tested without a
// window); these declarations make them QML types of this module.
namespace qv::ui {

struct SearchHitListModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::SearchHitListModel)
    QML_NAMED_ELEMENT(SearchHitListModel)
    QML_UNCREATABLE("made by the search page state")
};

struct SavedGroupsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::SavedGroupsPageState)
    QML_NAMED_ELEMENT(SavedGroupsPageState)
};

// The states' own types, for the properties their elements below inherit.
struct GlobalSearchPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GlobalSearchPageState)
    QML_ANONYMOUS
};

struct ForwardTargetPickerStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ForwardTargetPickerState)
    QML_ANONYMOUS
};

// The picker's own type, for the element below and qmllint.
struct ShareCardPickerStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ShareCardPickerState)
    QML_ANONYMOUS
};

// The page's own type, for the element below and qmllint.
struct ChannelsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ChannelsPageState)
    QML_ANONYMOUS
};

// The pages below read the conversations table. Each is the QML element
// of its state, which takes its engine's table as QML starts to build it,
// before a binding or start() reads a row; an engine with none installed
// leaves the state's own (the no-op one).
inline void takeEngineConversations(std::shared_ptr<ConversationStore>& held, const QObject* state) {
    if (std::shared_ptr<ConversationStore> store = serviceOf(&PageServices::conversations, nullptr, state)) {
        held = std::move(store);
    }
}

class GlobalSearchPageStateElement : public qv::GlobalSearchPageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(GlobalSearchPageState)

public:
    explicit GlobalSearchPageStateElement(QObject* parent = nullptr) : GlobalSearchPageState(parent) {}
    void classBegin() override { takeEngineConversations(conversations_, this); }
    void componentComplete() override {}

protected:
    // The engine's search.
    std::shared_ptr<LocalSearch> localSearch() const override {
        if (std::shared_ptr<LocalSearch> search = serviceOf(&PageServices::search, nullptr, this)) return search;
        return GlobalSearchPageState::localSearch();
    }
};

class ForwardTargetPickerStateElement : public qv::ForwardTargetPickerState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(ForwardTargetPickerState)

public:
    explicit ForwardTargetPickerStateElement(QObject* parent = nullptr) : ForwardTargetPickerState(parent) {}
    void classBegin() override {
        takeEngineConversations(conversations_, this);
        if (auto meetings = serviceOf(&PageServices::meetingStates, nullptr, this)) meetings_ = std::move(meetings);
    }
    void componentComplete() override {}
};

class ShareCardPickerStateElement : public qv::ShareCardPickerState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(ShareCardPickerState)

public:
    explicit ShareCardPickerStateElement(QObject* parent = nullptr) : ShareCardPickerState(parent) {}
    // Sharing also goes over the connection of its engine's pages.
    void classBegin() override {
        takeEngineConversations(conversations_, this);
        if (auto userId = serviceOf(&PageServices::signedInUserId, nullptr, this)) userId_ = std::move(userId);
        if (auto transport = serviceOf(&PageServices::transport, nullptr, this)) attach(std::move(transport));
    }
    void componentComplete() override {}
};

class ChannelsPageStateElement : public qv::ChannelsPageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(ChannelsPageState)

public:
    explicit ChannelsPageStateElement(QObject* parent = nullptr) : ChannelsPageState(parent) {}
    void classBegin() override {
        takeEngineConversations(conversations_, this);
        if (auto events = serviceOf(&PageServices::transport, nullptr, this)) events_ = std::move(events);
    }
    void componentComplete() override {}
};

}  // namespace qv::ui
