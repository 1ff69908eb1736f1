// stream_player.h -- the launcher's hidden jukebox: a small window that plays the track table
#pragma once

#include <cstdint>

#include "platform/ui.h"

// Class of the player's window; the launcher's entry registers it at start.
constexpr const char* PLAYER_CLASS_NAME = "Corvane 2 Series Launcher";
// The title of the player's window.
constexpr const char* PLAYER_WINDOW_TITLE = "Corvane 2 Series Launcher";

// Runs the player once: its window, the audio engine and the track rotation. Returns when the
// user leaves it or the music cannot be found.
void stream_player();

// Window procedure of the player's class; the launcher registers the class at start.
UiResult player_window_proc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam);

// Handles every waiting message; 1 when the loop must end.
int player_pump_messages();

// What the keys do, for the window procedure and the desktop's player controls alike.
void player_next_track();      // Alt+K: the next row of the rotation, from the last back to 1
void player_previous_track();  // Alt+J: the row before, stopping at 1
void player_quit();            // Alt+X: leave the player
// The desktop's play and pause: the music and the elapsed time hold, and go on where they held.
void player_pause();
void player_play();
void player_play_pause();

// Milliseconds since the current track started (the clock wraps at 32 bits).
int32_t player_elapsed_ms();
// How long the loop may sleep at elapsed_ms of the track's time: until just past the next whole
// second, when the clock line and the time limit next change.
unsigned player_wait_ms(int32_t elapsed_ms);

// The credits page; its first line names the player.
extern const char PLAYER_CREDITS[5][48];

// ---- The loop's pieces, which stream_player runs in order ----

// Player state, kept for the life of the process.
struct PlayerState {
    int current_track;  // row now playing (0 before the first track)
    int wanted_track;   // row that should play; keys and the time limit change it
    int display_mode;   // 0 status page, 1 credits page; kept from one opening to the next
    int quit_requested;
    int elapsed_seconds;       // whole seconds since the current track started
    uint32_t start_time;       // clock value when the current track started
    int paused;                // the music and the clock hold (the desktop's pause)
    uint32_t paused_at;        // clock value when they began to hold
    int engine_ready;          // the engine started, so a stream file it refuses is the file's fault
    const char* file_problem;  // why the open stream file cannot be played; null when it plays
    const char* play_problem;  // why the current track stopped playing (its audio cannot be read)
    uint32_t read_failures;    // the engine's read failure count when the current track started
    UiWindow window;
    UiDc dc;               // taken once, used for all drawing
    char track_line[128];  // "Track: %02i"
    char title[128];       // the track's name, or why its file cannot be played
    char name_line[128];   // "Name: %-40s" with the title, or the reason alone
    char game_line[128];   // "Game: %-4s"
    char time_line[128];   // "Time Elapsed: %02i:%02i"
};
extern PlayerState player_state;

// The engine and the clock the player drives: the Streamer and the platform clock, unless a test
// puts its own recording doubles in place.
struct PlayerEngine {
    void (*set_dsp_param)(int id, uintptr_t value);
    int (*init)();
    void (*set_level)(int level);
    void (*request_branch)(int branch);
    void (*stop)();
    void (*close)();
    int (*open)(const char* path);
    void (*jump)(int key);
    void (*play)();
    void (*destroy)();
    uint32_t (*time_ms)();
    uint32_t (*read_failure_count)();
    void (*pause)();
};
// nullptr restores the real engine.
void player_set_engine(const PlayerEngine* replacement);

// Starts a run: no track yet, nothing asked for; the display mode stays as it was.
void player_reset();

// One pass of the loop: the time limit, a track change, the elapsed time and the drawing of the
// current page. 0 when the music cannot be found and the loop must end.
int player_pass();
