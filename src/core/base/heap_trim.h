#pragma once

namespace qv {

// Gives the heap's free pages back to the system a little later, off the
// calling thread. The C library keeps the pages of freed blocks for reuse;
// after a large structure has been replaced (the conversation list of a big
// account, read again after each list answer) they stay counted as the
// process's memory although nothing uses them. Calls before the pending
// release runs share it. Call from a thread with an event loop.
void trimFreedHeapSoon();

}  // namespace qv
