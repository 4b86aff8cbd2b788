#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "im/conversations/conversation_sources.h"
#include "im/conversations/global_search_page_state.h"
#include "im/conversations/search_hit_list_model.h"
#include "im/conversations/search_service.h"
#include "ui/kit/page_services.h"

// The search and the conversation sources are Gui-free (tested without a
// window); these declarations make them QML types of this module.
namespace qv::ui {

// The state's own properties and methods, for the element below.
struct GlobalSearchPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GlobalSearchPageState)
    QML_ANONYMOUS
};

// The search page's state as its view makes it: it searches with its
// engine's search.
class GlobalSearchPageStateElement : public qv::GlobalSearchPageState {
    Q_OBJECT
    QML_NAMED_ELEMENT(GlobalSearchPageState)

public:
    explicit GlobalSearchPageStateElement(QObject* parent = nullptr) : GlobalSearchPageState(parent) {}

protected:
    std::shared_ptr<LocalSearch> localSearch() const override {
        if (std::shared_ptr<LocalSearch> search = serviceOf(&PageServices::search, nullptr, this)) return search;
        return GlobalSearchPageState::localSearch();
    }
};

struct SearchHitListModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::SearchHitListModel)
    QML_NAMED_ELEMENT(SearchHitListModel)
    QML_UNCREATABLE("made by the search page state")
};

struct ForwardTargetPickerStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ForwardTargetPickerState)
    QML_NAMED_ELEMENT(ForwardTargetPickerState)
};

struct ShareCardPickerStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ShareCardPickerState)
    QML_NAMED_ELEMENT(ShareCardPickerState)
};

struct SavedGroupsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::SavedGroupsPageState)
    QML_NAMED_ELEMENT(SavedGroupsPageState)
};

struct ChannelsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ChannelsPageState)
    QML_NAMED_ELEMENT(ChannelsPageState)
};

}  // namespace qv::ui
