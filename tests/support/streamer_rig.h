// streamer_rig.h -- the Streamer running on the scripted sound device, for the engine's tests
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Installs one scripted device, holds the mixer at its first position call (so nothing drains
// stream slot 0's ring unless the test lets it), starts the Streamer and records every segment
// the thread queues.
void rig_start();
// Lets the mixer go and ends the Streamer and the device.
void rig_stop();

// Segments queued since the last rig_trace_clear, in order.
std::vector<int32_t> rig_trace();
void rig_trace_clear();
// True once at least n segments have been queued (false after timeout_ms).
bool rig_wait_trace(size_t n, uint32_t timeout_ms);
// Polls done() every millisecond; true once it holds (false after timeout_ms).
bool rig_wait(const std::function<bool()>& done, uint32_t timeout_ms);
