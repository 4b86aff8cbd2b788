#pragma once

class QCoreApplication;

namespace qv::app {

// Qt's own texts (the file dialogs' labels and buttons, standard buttons,
// the text fields' menus) in Simplified Chinese, whatever the system's
// locale: the client's users read Chinese, and a picker that says "Look in"
// and "Cancel" beside the client's own Chinese texts reads as a foreign
// program. Answers false (and logs why) when the translations are not
// installed, in which case Qt keeps its English texts.
bool installQtTranslations(QCoreApplication& app);

}  // namespace qv::app
