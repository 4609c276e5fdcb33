#pragma once

namespace quorvi {

// Hands back to the system the memory that large, passing work freed (a list read, replaced or
// written): the C library keeps what a thread freed for that thread's later use, and a worker
// that did such work once would hold it for the rest of the run. Takes a few milliseconds: call
// it off the main thread, after such work.
void returnFreedMemory();

}  // namespace quorvi
