import QtQuick
import Quorvane.Kit

// The frame every tile of the stage sits in: a dark ground that clips.
Rectangle {
    color: AppTheme.stageControl
    radius: AppRadius.r12
    clip: true
}
