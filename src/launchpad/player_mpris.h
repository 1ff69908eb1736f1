// player_mpris.h -- the Stream Player as the desktop's media player (MPRIS on the session bus)
//
// While the player's window is open, media keys, the desktop's player widgets and tools such as
// playerctl see it as "org.mpris.MediaPlayer2.corvane" and drive it as its Alt keys do. Without a
// session bus the player plays on as it always has.
#pragma once

#include <cstdint>

constexpr const char* PLAYER_BUS_NAME = "org.mpris.MediaPlayer2.corvane";
constexpr const char* PLAYER_BUS_PATH = "/org/mpris/MediaPlayer2";

// Owns the name and publishes the player; the player's loop calls it once its window is open.
void player_mpris_open();
// Gives the name back, before the window closes.
void player_mpris_close();
// Tells the listeners that another track plays; every track change calls it.
void player_mpris_track_changed();

// What the bus shows of the track now playing.
struct PlayerMetadata {
    char track_id[64];     // an object path per row; the "no track" path before the first track
    const char* title;     // the track's name as the status page shows it, or why it cannot play
    const char* album;     // the credits' first line
    int32_t track_number;  // the row
    int64_t length_us;     // the row's time limit; -1 when it has none
};
void player_mpris_metadata(PlayerMetadata* out);
