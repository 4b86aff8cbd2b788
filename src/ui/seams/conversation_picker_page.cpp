/*
 * Constructs a plain QQuickItem; moc supplies the bodies of the page's signals.
 */
#include "ui/seams/conversation_picker_page.h"

namespace qv::ui {

ConversationPickerPage::ConversationPickerPage(QQuickItem* parent) : QQuickItem(parent) {}

}  // namespace qv::ui
