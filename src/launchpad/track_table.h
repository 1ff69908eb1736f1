// track_table.h -- the Stream Player's fixed track table and its constants
#pragma once

#include <cstdint>

// One track of the jukebox.
struct TrackEntry {
    char name[80];       // shown on the status page
    char file[80];       // stream file name, looked up in the game's stream folder
    int32_t cue;         // branch key handed to streamer_jump; -1 plays from the file's start
    int32_t time_limit;  // seconds before the player moves on; -1: never
    int32_t game;        // 0 the first game ("CV1"), other values the second ("CV2")
};

constexpr int TRACK_COUNT = 40;
// Rows 1..LAST_TRACK rotate; the rows after it are in the table but never reached.
constexpr int LAST_TRACK = 9;
constexpr int LAST_DISPLAY_MODE = 1;  // 0 status page, 1 credits page
constexpr int PLAYER_LEVEL = 25;
constexpr int PLAYER_BRANCH_REQUEST = -1;  // no branch requested

// Row 0 is a placeholder whose time limit of 0 moves the player to row 1 on its first pass.
extern const TrackEntry track_table[TRACK_COUNT];
