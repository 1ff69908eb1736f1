// player_mpris.cpp -- the Stream Player's MPRIS interfaces, published through the bus service
#include "launchpad/player_mpris.h"

#include <cstdio>

#include "launchpad/stream_player.h"
#include "launchpad/track_table.h"
#include "platform/bus.h"
#include "platform/ui.h"

namespace {

constexpr const char* ROOT_INTERFACE = "org.mpris.MediaPlayer2";
constexpr const char* PLAYER_INTERFACE = "org.mpris.MediaPlayer2.Player";
// The menu entry installed as corvane-launchpad.desktop.
constexpr const char* DESKTOP_ENTRY = "corvane-launchpad";
constexpr const char* NO_TRACK_ID = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// Paths below /org/mpris are reserved for the interface's own meanings.
constexpr const char* TRACK_ID_FORMAT = "/org/corvane/StreamPlayer/track/%d";

// The values every published property takes (bus_* calls them on the player's own thread).
void yes(BusValue* v)
{
    v->number = 1;
}
void no(BusValue* v)
{
    v->number = 0;
}
void identity(BusValue* v)
{
    v->text = "Corvane Stream Player";
}
void desktop_entry(BusValue* v)
{
    v->text = DESKTOP_ENTRY;
}
void playback_status(BusValue* v)
{
    // The player has no stop of its own: while it is published, a track plays or holds.
    v->text = player_state.paused ? "Paused" : "Playing";
}
void position(BusValue* v)
{
    v->number = player_state.current_track == 0 ? 0 : int64_t(player_elapsed_ms()) * 1000;
}

void raise_window()
{
    if (player_state.window)
        ui_show_window(player_state.window, SW_SHOW);
}
// Seeking, positions and other media are not the player's: the calls are taken, without effect.
void ignore() {}

// clang-format off
const BusProperty root_properties[] = {
    {"Identity",     BUS_STRING,  BUS_CONSTANT, identity},
    {"DesktopEntry", BUS_STRING,  BUS_CONSTANT, desktop_entry},
    {"CanQuit",      BUS_BOOLEAN, BUS_CONSTANT, yes},
    {"CanRaise",     BUS_BOOLEAN, BUS_CONSTANT, yes},
    {"HasTrackList", BUS_BOOLEAN, BUS_CONSTANT, no},
};
const BusMethod root_methods[] = {
    {"Raise", raise_window, nullptr},
    {"Quit",  player_quit,  nullptr},
};
const BusProperty player_properties[] = {
    {"PlaybackStatus", BUS_STRING,     BUS_ANNOUNCED,   playback_status},
    {"Metadata",       BUS_DICTIONARY, BUS_ANNOUNCED,   player_mpris_metadata},
    {"Position",       BUS_INT64,      BUS_UNANNOUNCED, position},
    {"CanGoNext",      BUS_BOOLEAN,    BUS_CONSTANT,    yes},
    {"CanGoPrevious",  BUS_BOOLEAN,    BUS_CONSTANT,    yes},
    {"CanPlay",        BUS_BOOLEAN,    BUS_CONSTANT,    yes},
    {"CanPause",       BUS_BOOLEAN,    BUS_CONSTANT,    yes},
    {"CanSeek",        BUS_BOOLEAN,    BUS_CONSTANT,    no},
    {"CanControl",     BUS_BOOLEAN,    BUS_CONSTANT,    yes},
};
const BusMethod player_methods[] = {
    {"Next",        player_next_track,     nullptr},
    {"Previous",    player_previous_track, nullptr},
    {"Pause",       player_pause,          nullptr},
    {"PlayPause",   player_play_pause,     nullptr},
    {"Stop",        player_quit,           nullptr},
    {"Play",        player_play,           nullptr},
    {"Seek",        ignore,                "x"},
    {"SetPosition", ignore,                "ox"},
    {"OpenUri",     ignore,                "s"},
};
// clang-format on

template <typename T, int N>
constexpr int count_of(const T (&)[N])
{
    return N;
}

const BusInterface interfaces[] = {
    {ROOT_INTERFACE, root_properties, count_of(root_properties), root_methods, count_of(root_methods)},
    {PLAYER_INTERFACE, player_properties, count_of(player_properties), player_methods, count_of(player_methods)},
};

}  // namespace

void player_mpris_open()
{
    bus_open(PLAYER_BUS_NAME, PLAYER_BUS_PATH, interfaces, count_of(interfaces));
}

void player_mpris_close()
{
    bus_close();
}

void player_mpris_track_changed()
{
    bus_announce(PLAYER_INTERFACE, "Metadata");
}

void player_mpris_status_changed()
{
    bus_announce(PLAYER_INTERFACE, "PlaybackStatus");
}

void player_mpris_metadata(BusValue* v)
{
    // The answer points into this until the bus service has sent it.
    static char track_id[64];
    const PlayerState& s = player_state;
    int n = 0;
    if (s.current_track == 0) {
        v->entries[n++] = {"mpris:trackid", BUS_OBJECT_PATH, 0, NO_TRACK_ID};
        v->entry_count = n;
        return;
    }
    std::snprintf(track_id, sizeof track_id, TRACK_ID_FORMAT, s.current_track);
    v->entries[n++] = {"mpris:trackid", BUS_OBJECT_PATH, 0, track_id};
    v->entries[n++] = {"xesam:title", BUS_STRING, 0, s.title};
    v->entries[n++] = {"xesam:album", BUS_STRING, 0, PLAYER_CREDITS[0]};
    v->entries[n++] = {"xesam:trackNumber", BUS_INT32, s.current_track, nullptr};
    const TrackEntry& track = track_table[s.current_track];
    if (track.time_limit != -1)
        v->entries[n++] = {"mpris:length", BUS_INT64, int64_t(track.time_limit) * 1000 * 1000, nullptr};
    v->entry_count = n;
}
