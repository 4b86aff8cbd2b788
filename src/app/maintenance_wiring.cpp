#include "app/maintenance_wiring.h"

#include <QUrl>

#include "features/account/forced_update_prompt.h"
#include "features/settings/update_info.h"
#include "ui/seams/update_prompt.h"

namespace qv::app {

void wireMaintenance() {
    // A forced update (a refused login, a forced logout) shows in the same
    // dialog as a found one, which then cannot be closed.
    ForcedUpdatePrompt& forced = ForcedUpdatePrompt::instance();
    QObject::connect(&forced, &ForcedUpdatePrompt::changed, &ui::UpdatePrompt::instance(), [&forced] {
        if (!forced.shown()) return;
        ui::UpdatePrompt::instance().show(
            settings::UpdateInfo::forced(forced.forceUpdate(), forced.inAppUpdate(), forced.notes(), forced.updateUrl())
                .toMap());
    });
}

}  // namespace qv::app
