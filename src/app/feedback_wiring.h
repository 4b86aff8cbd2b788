#pragma once

#include <memory>

namespace qv::settings {
class FeedbackAttachments;
}

namespace qv::app {

// The feedback page's pictures and videos: the desktop's file dialog, and
// uploads under "feedback_images" through the chat's upload service.
std::shared_ptr<settings::FeedbackAttachments> makeFeedbackAttachments();

}  // namespace qv::app
