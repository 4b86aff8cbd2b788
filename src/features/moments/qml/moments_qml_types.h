#pragma once

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "features/moments/moment_card_menu_state.h"
#include "features/moments/moment_comment_sheet_state.h"
#include "features/moments/moment_list_model.h"
#include "features/moments/moments_feed_page_state.h"
#include "features/moments/privacy_settings_page_state.h"
#include "features/moments/publish_moment_page_state.h"
#include "features/moments/user_moments_page_state.h"
#include "features/moments/moment_video_preview.h"

// The moments states are Gui-free (tested without a window); these
// declarations make them QML types of this module.
namespace qv::ui {

struct MomentsFeedPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::MomentsFeedPageState)
    QML_NAMED_ELEMENT(MomentsFeedPageState)
};

struct UserMomentsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::UserMomentsPageState)
    QML_NAMED_ELEMENT(UserMomentsPageState)
};

struct MomentListPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::MomentListPageState)
    QML_NAMED_ELEMENT(MomentListPageState)
    QML_UNCREATABLE("the shared base of the two moments pages")
};

struct MomentListModelForeign {
    Q_GADGET
    QML_FOREIGN(qv::MomentListModel)
    QML_NAMED_ELEMENT(MomentListModel)
    QML_UNCREATABLE("owned by its page state")
};

struct MomentCommentSheetStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::MomentCommentSheetState)
    QML_NAMED_ELEMENT(MomentCommentSheetState)
};

struct PublishMomentPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::PublishMomentPageState)
    QML_NAMED_ELEMENT(PublishMomentPageState)
};

struct PrivacySettingsPageStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::PrivacySettingsPageState)
    QML_NAMED_ELEMENT(PrivacySettingsPageState)
};

struct MomentCardMenuStateForeign {
    Q_GADGET
    QML_FOREIGN(qv::MomentCardMenuState)
    QML_NAMED_ELEMENT(MomentCardMenuState)
};

struct MomentVideoPreviewForeign {
    Q_GADGET
    QML_FOREIGN(qv::MomentVideoPreview)
    QML_NAMED_ELEMENT(MomentVideoPreview)
};

}  // namespace qv::ui
