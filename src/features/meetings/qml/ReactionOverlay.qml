pragma ComponentBehavior: Bound

import QtQuick
import Quorvane.Meetings

// The reactions over the stage. It takes no pointer input: clicks and
// hovers reach the tiles beneath.
Item {
    id: overlay
    objectName: "meetingReactionOverlay"
    clip: true
    readonly property int count: overlayState.count
    readonly property string lastEmoji: overlayState.lastEmoji

    ReactionOverlayState { id: overlayState }
    Repeater {
        model: overlayState
        delegate: ReactionParticle {
            onDone: overlayState.particleDone(particleId)
        }
    }
}
