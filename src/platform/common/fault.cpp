// fault.cpp -- fault points for the tests (CORVANE_FAULT_POINTS builds only)
#include "platform/fault.h"

#include <atomic>

#ifdef CORVANE_FAULT_POINTS
namespace {
std::atomic<uint64_t> fault_counts[2];
std::atomic<uint64_t> fault_armed_call[2];
std::atomic<bool> fault_hit{false};
}  // namespace

bool fault_point(FaultKind kind)
{
    // Every call of a kind is counted, armed or not. Only the call whose number equals the armed
    // one fails: k = 3 fails the third call alone, and k = 0 never matches.
    uint64_t call = ++fault_counts[kind];
    if (call != fault_armed_call[kind])
        return false;
    fault_hit = true;
    return true;
}

void fault_arm(FaultKind kind, uint64_t k)
{
    // Arming clears both kinds, so at most one fault is armed at a time.
    fault_armed_call[FAULT_READ] = 0;
    fault_armed_call[FAULT_WRITE] = 0;
    fault_counts[FAULT_READ] = 0;
    fault_counts[FAULT_WRITE] = 0;
    fault_hit = false;
    fault_armed_call[kind] = k;
}

bool fault_fired()
{
    return fault_hit;
}

uint64_t fault_calls(FaultKind kind)
{
    return fault_counts[kind];
}
#endif
