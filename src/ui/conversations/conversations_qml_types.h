#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "im/conversations/conversation_sources.h"
#include "im/conversations/global_search_page_state.h"
#include "im/conversations/search_hit_list_model.h"
#include "ui/kit/page_services.h"

// The search and the conversation sources are Gui-free (tested without a
// window); these declarations make them QML types of this module.
namespace qv::ui {

struct GlobalSearchPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::GlobalSearchPageState)
    QML_NAMED_ELEMENT(GlobalSearchPageState)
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

// The picker's own type, for the element below and qmllint.
struct ShareCardPickerStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ShareCardPickerState)
    QML_ANONYMOUS
};

// The picker as the view makes it: sharing over the connection of its
// engine's pages.
class ShareCardPickerElement : public qv::ShareCardPickerState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(ShareCardPickerState)

public:
    explicit ShareCardPickerElement(QObject* parent = nullptr) : ShareCardPickerState(parent) {}
    void classBegin() override {
        if (auto transport = serviceOf(&PageServices::transport, nullptr, this)) attach(std::move(transport));
    }
    void componentComplete() override {}
};

struct SavedGroupsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::SavedGroupsPageState)
    QML_NAMED_ELEMENT(SavedGroupsPageState)
};

// The page's own type, for the element below and qmllint.
struct ChannelsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::ChannelsPageState)
    QML_ANONYMOUS
};

// The channels page as the view makes it: reloaded on the events of the
// connection of its engine's pages.
class ChannelsPageElement : public qv::ChannelsPageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(ChannelsPageState)

public:
    explicit ChannelsPageElement(QObject* parent = nullptr) : ChannelsPageState(parent) {}
    void classBegin() override {
        if (auto transport = serviceOf(&PageServices::transport, nullptr, this)) attach(std::move(transport));
    }
    void componentComplete() override {}
};

}  // namespace qv::ui
