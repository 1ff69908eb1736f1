// player_mpris.h -- the Stream Player as the desktop's media player (MPRIS on the session bus)
//
// While the player's window is open, media keys, the desktop's player widgets and tools such as
// playerctl see it as "org.mpris.MediaPlayer2.corvane" and drive it as its Alt keys do. Without a
// session bus the player plays on as it always has.
#pragma once

#include "platform/bus.h"

constexpr const char* PLAYER_BUS_NAME = "org.mpris.MediaPlayer2.corvane";
constexpr const char* PLAYER_BUS_PATH = "/org/mpris/MediaPlayer2";

// Owns the name and publishes the player; the player's loop calls it once its window is open.
void player_mpris_open();
// Gives the name back, before the window closes.
void player_mpris_close();
// Tells the listeners that another track plays; every track change calls it.
void player_mpris_track_changed();
// Tells the listeners that the music holds or goes on again (PlaybackStatus).
void player_mpris_status_changed();

// The Metadata property of the track now playing, as the bus sends it: mpris:trackid (an object
// path per row; the interface's "no track" path before the first track), xesam:title (the name
// as the status page shows it, or why the track cannot play), xesam:album (the credits' first
// line), xesam:trackNumber (the row) and mpris:length (the time limit, when the row has one).
void player_mpris_metadata(BusValue* value);
