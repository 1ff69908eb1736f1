// fault.h -- fault points for the tests: the k-th read or write that the platform makes fails
#pragma once

#include <cstdint>

enum FaultKind { FAULT_READ, FAULT_WRITE };

// Built only with CORVANE_FAULT_POINTS, which a release build never sets; without it every point
// is a constant false that the compiler removes. The platform's own reads and writes of files
// (buffered reads and writes, whole-file reads, replaced outputs, copies) each pass one point, so
// that a test can fail each of an operation's calls in turn and see how it ends.
#ifdef CORVANE_FAULT_POINTS
// Whether this call is the armed one; the call then fails as the host's would (EIO for a read,
// ENOSPC for a write).
bool fault_point(FaultKind kind);
// The k-th call of the kind from now on fails (counting from 1); 0 disarms. Counts restart.
void fault_arm(FaultKind kind, uint64_t k);
// Whether the armed call has come since fault_arm.
bool fault_fired();
// Calls of the kind since fault_arm.
uint64_t fault_calls(FaultKind kind);
#else
inline bool fault_point(FaultKind)
{
    return false;
}
#endif
