#pragma once

namespace qv::app {

// The file of every page one feature opens from another's screen, and of
// every home tab: the one place that says which file each identifier of
// ui::FeaturePages opens. Run once per process, before the first view.
void registerPages();

}  // namespace qv::app
