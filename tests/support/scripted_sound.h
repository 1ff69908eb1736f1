// scripted_sound.h -- a scripted sound device for tests: memory buffers, a play cursor the test
// sets, failures injected per call, and a log of the calls made
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/snd.h"

struct ScriptedDevice {
    const char* description;
    const char* module;
    SndResult create_result;  // what creating it answers
    SndResult level_result;   // what a cooperative level request answers
    uint32_t caps;            // SND_CAPS_* flags
};

// Puts the scripted backend in place with these devices (copied); clears log, failures and
// cursor settings. The description and module texts must outlive the install.
void scripted_sound_install(const ScriptedDevice* devices, int count);
// The devices the next enumeration finds (copied), as when one appears or goes.
void scripted_sound_set_devices(const ScriptedDevice* devices, int count);
// Back to the host backend; frees every buffer the scripted device made.
void scripted_sound_uninstall();

// The nth call (from 1, counted since install) of an operation fails with result. Operations:
// "create_buffer", "set_format", "lock", "unlock", "play", "position", "restore". A failure with
// SNDERR_BUFFERLOST loses the buffers, as a device that went away does: every later lock, unlock,
// play and position fails with it too, until a restore succeeds.
void scripted_sound_fail(const char* operation, int nth, SndResult result);

// The play cursor that GetCurrentPosition reports...
void scripted_sound_set_cursor(uint32_t cursor);
// ...or, when following, FOLLOW_LAG bytes short of the end of the last region written: the
// mixer then sleeps 2 ms per cycle (a spinning time-critical thread could starve the tests).
constexpr uint32_t FOLLOW_LAG = 176;
void scripted_sound_follow_writes(bool follow);

// Lets the first count position calls through; the next one waits until the gate opens.
void scripted_sound_close_gate(int count);
void scripted_sound_open_gate();
// True once a position call waits at the closed gate (false after timeout_ms).
bool scripted_sound_wait_at_gate(uint32_t timeout_ms);

// True once a log entry beginning with prefix has been made (false after timeout_ms).
bool scripted_sound_wait_for(const char* prefix, uint32_t timeout_ms);
// The calls made since install, one entry each: "create 0", "level 0 3 -> fail",
// "lock 29400 5880 -> 3368+2512", "position -> 0", "release device 0", ...
std::vector<std::string> scripted_sound_log();
// When each log entry was made, in milliseconds since install.
std::vector<double> scripted_sound_log_ms();
// Contents of the last secondary buffer created (kept after its release, until uninstall).
std::vector<uint8_t> scripted_sound_secondary_bytes();
