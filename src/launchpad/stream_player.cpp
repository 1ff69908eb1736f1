// stream_player.cpp -- the jukebox window: plays the track table's rotation through the Streamer
#include "launchpad/stream_player.h"

#include <cstdio>
#include <cstring>

#include "Streamer/streamer.h"
#include "dsp/dsp.h"
#include "launchpad/player_mpris.h"
#include "launchpad/stream_folder.h"
#include "launchpad/track_table.h"
#include "platform/fs.h"
#include "platform/fs_copy.h"
#include "platform/sync.h"

PlayerState player_state;

const char PLAYER_CREDITS[5][48] = {
    "Corvane: Mivosa Saga Stream Player", "Music and player: the Corvane team", "",
    "(c) The Corvane front end authors.", "Free to share; no warranty given.",
};

namespace {

constexpr int PLAYER_WIDTH = 320;
constexpr int PLAYER_HEIGHT = 110;
constexpr int LINE_HEIGHT = 20;
// How far past a whole second of the track's time the loop wakes, so that a wait that ends a
// little early still finds the new second.
constexpr unsigned PLAYER_WAKE_MARGIN_MS = 2;

const PlayerEngine real_engine = {
    streamer_set_dsp_param, streamer_init,    streamer_set_level, streamer_request_branch,
    streamer_stop,          streamer_close,   streamer_open,      streamer_jump,
    streamer_play,          streamer_destroy, sync_time_ms,       streamer_get_read_failure_count,
    streamer_pause,
};

constexpr const char* FILE_UNREADABLE = "file cannot be read";
const PlayerEngine* engine = &real_engine;

void draw_text(int y, const char* text)
{
    ui_text_out(player_state.dc, 0, y, text, int(std::strlen(text)));
}

void draw_page()
{
    PlayerState& s = player_state;
    if (s.display_mode == 0) {
        int minutes = s.elapsed_seconds / 60;
        int seconds = s.elapsed_seconds - 60 * minutes;
        std::snprintf(s.time_line, sizeof s.time_line, "Time Elapsed: %02i:%02i", minutes, seconds);
        draw_text(0 * LINE_HEIGHT, s.track_line);
        draw_text(1 * LINE_HEIGHT, s.name_line);
        draw_text(2 * LINE_HEIGHT, s.game_line);
        draw_text(3 * LINE_HEIGHT, s.time_line);
    } else if (s.display_mode == 1) {
        for (int i = 0; i < 5; i++)
            draw_text(i * LINE_HEIGHT, PLAYER_CREDITS[i]);
    }
}

// Why a stream file that the engine refused cannot be played, in a few words for the window.
const char* file_problem(const char* path)
{
    FsFile* file = fs_open(path, "rb");
    if (!file)
        return fs_exists(path) ? FILE_UNREADABLE : "file is missing";
    int64_t size = fs_seek(file, 0, FS_SEEK_END) == 0 ? fs_tell(file) : -1;
    fs_close(file);
    if (size == 0)
        return "file is empty";
    return "file is damaged";
}

// The title, and the name line formed from it: in place of the name, why the track's file does
// not play, so that the player never shows a track as playing while it plays silence.
void form_title(const TrackEntry& track)
{
    PlayerState& s = player_state;
    const char* problem = s.file_problem ? s.file_problem : s.play_problem;
    if (!problem) {
        std::snprintf(s.title, sizeof s.title, "%s", track.name);
        std::snprintf(s.name_line, sizeof s.name_line, "Name: %-40s", track.name);
        return;
    }
    char reason[sizeof s.title];
    std::snprintf(reason, sizeof reason, "Cannot play %s: %s", track.file, problem);
    std::snprintf(s.title, sizeof s.title, "%s", reason);
    std::snprintf(s.name_line, sizeof s.name_line, "%-46s", reason);
}

}  // namespace

void player_set_engine(const PlayerEngine* replacement)
{
    engine = replacement ? replacement : &real_engine;
}

void player_reset()
{
    PlayerState& s = player_state;
    s.quit_requested = 0;
    s.current_track = 0;
    s.wanted_track = 0;
    s.elapsed_seconds = 0;
    s.paused = 0;
    s.file_problem = nullptr;
    s.play_problem = nullptr;
    s.read_failures = engine->read_failure_count();
}

int32_t player_elapsed_ms()
{
    // The clock wraps at 32 bits: the difference read as signed stays right across the wrap.
    const PlayerState& s = player_state;
    return int32_t((s.paused ? s.paused_at : engine->time_ms()) - s.start_time);
}

unsigned player_wait_ms(int32_t elapsed_ms)
{
    // Before the track's start (a clock read across a track change) the first second is a whole
    // second away.
    int32_t into_second = elapsed_ms < 0 ? 0 : elapsed_ms % 1000;
    return unsigned(1000 - into_second) + PLAYER_WAKE_MARGIN_MS;
}

void player_next_track()
{
    if (++player_state.wanted_track > LAST_TRACK)
        player_state.wanted_track = 1;
}

void player_previous_track()
{
    if (--player_state.wanted_track < 1)
        player_state.wanted_track = 1;
}

void player_quit()
{
    player_state.quit_requested = 1;
}

// A file the engine refused has no audio to hold: only the clock holds then.
static bool player_has_music()
{
    return player_state.current_track != 0 && !player_state.file_problem;
}

void player_pause()
{
    PlayerState& s = player_state;
    if (s.paused || s.current_track == 0)
        return;
    if (player_has_music())
        engine->pause();
    s.paused_at = engine->time_ms();
    s.paused = 1;
    player_mpris_status_changed();
}

void player_play()
{
    PlayerState& s = player_state;
    if (!s.paused)
        return;
    if (player_has_music())
        engine->play();
    s.start_time += engine->time_ms() - s.paused_at;  // the held time does not count
    s.paused = 0;
    player_mpris_status_changed();
}

void player_play_pause()
{
    if (player_state.paused)
        player_play();
    else
        player_pause();
}

int player_pass()
{
    PlayerState& s = player_state;
    const TrackEntry& current = track_table[s.current_track];
    if (current.time_limit != -1 && s.elapsed_seconds >= current.time_limit) {
        if (++s.wanted_track > LAST_TRACK)
            s.wanted_track = 1;
    }

    if (s.wanted_track != s.current_track) {
        const TrackEntry& wanted = track_table[s.wanted_track];
        engine->stop();
        // Tracks of the same file only change the cue; the file stays open.
        if (std::strcmp(current.file, wanted.file) != 0) {
            engine->close();
            const char* path = stream_file_path(wanted.game, wanted.file);
            if (!path) {
                stream_folder_tell_not_found(wanted.game);
                ui_message_box(nullptr, "corvane: Mivosa Saga CD not found", "HEY", MB_OK | MB_ICONERROR);
                return 0;
            }
            uint32_t failures = engine->read_failure_count();
            bool opened = engine->open(path) == 0;
            // A header or table that could not be read is the disc's fault, not the file's.
            if (opened || !s.engine_ready)
                s.file_problem = nullptr;
            else
                s.file_problem = engine->read_failure_count() != failures ? FILE_UNREADABLE : file_problem(path);
        }
        s.play_problem = nullptr;
        s.read_failures = engine->read_failure_count();
        s.current_track = s.wanted_track;
        engine->jump(wanted.cue);
        engine->play();
        s.start_time = engine->time_ms();
        // Another track ends a pause: it plays from its start.
        if (s.paused) {
            s.paused = 0;
            player_mpris_status_changed();
        }
        std::snprintf(s.track_line, sizeof s.track_line, "Track: %02i", s.current_track);
        form_title(wanted);
        std::snprintf(s.game_line, sizeof s.game_line, "Game: %-4s", wanted.game == 0 ? "CV1" : "CV2");
        player_mpris_track_changed();
    }

    // Audio the engine could not read plays as silence: the track is not shown as playing. The
    // rotation goes on, and the next track of another file looks for the disc afresh.
    if (!s.play_problem && engine->read_failure_count() != s.read_failures) {
        s.play_problem = FILE_UNREADABLE;
        form_title(track_table[s.current_track]);
        player_mpris_track_changed();
    }

    s.elapsed_seconds = player_elapsed_ms() / 1000;
    draw_page();
    return 1;
}

UiResult player_window_proc(UiWindow window, unsigned message, UiWParam wparam, UiLParam lparam)
{
    PlayerState& s = player_state;
    switch (message) {
    case WM_DESTROY:
    case WM_CLOSE:
    case WM_QUIT:
        s.quit_requested = 1;
        break;
    case WM_PAINT: {
        // The background is erased here; the loop draws the text again on its next pass.
        UiPaint paint;
        ui_begin_paint(window, &paint);
        ui_end_paint(window, &paint);
        break;
    }
    case WM_SYSKEYDOWN:
        if (!(lparam & UI_KEY_ALT_BIT))
            break;
        switch (wparam) {
        case 'X':
            player_quit();
            break;
        case 'A':
            if (++s.display_mode > LAST_DISPLAY_MODE)
                s.display_mode = 0;
            ui_invalidate_rect(window, nullptr, true);
            break;
        case 'K':
            player_next_track();
            break;
        case 'J':
            player_previous_track();
            break;
        }
        break;
    }
    return ui_def_window_proc(window, message, wparam, lparam);
}

int player_pump_messages()
{
    int result = 0;
    UiMsg msg;
    while (ui_peek_message(&msg, nullptr, false)) {
        if (!ui_get_message(&msg, nullptr)) {
            result = 1;
        } else {
            ui_translate_message(&msg);
            ui_dispatch_message(&msg);
        }
        if (player_state.quit_requested)
            result = 1;
    }
    // The desktop's player controls can ask to leave from inside the wait, with no message.
    return player_state.quit_requested ? 1 : result;
}

void stream_player()
{
    PlayerState& s = player_state;
    s.window = ui_create_window(0, PLAYER_CLASS_NAME, PLAYER_WINDOW_TITLE, WS_OVERLAPPEDWINDOW, 0, 0, PLAYER_WIDTH,
                                PLAYER_HEIGHT, nullptr, nullptr, nullptr);
    if (!s.window)
        return;
    s.dc = ui_get_dc(s.window);
    ui_set_text_color(s.dc, ui_rgb(0, 0, 0));
    ui_set_bk_color(s.dc, ui_get_sys_color(COLOR_INACTIVEBORDER));
    ui_set_cursor(ui_load_cursor(IDC_ARROW));
    ui_show_window(s.window, SW_SHOWNORMAL);
    ui_update_window(s.window);

    // The engine lives only while the player is open; every opening starts it afresh.
    engine->set_dsp_param(DSP_PARAM_SECONDARY, 1);
    engine->set_dsp_param(DSP_PARAM_WINDOW, reinterpret_cast<uintptr_t>(s.window));
    s.engine_ready = engine->init() == 0;
    engine->set_level(PLAYER_LEVEL);
    engine->request_branch(PLAYER_BRANCH_REQUEST);

    player_reset();
    player_mpris_open();
    while (!player_pump_messages()) {
        if (!player_pass())
            break;
        // The page and the time limit change only with a whole second of the track's time: the
        // loop sleeps until the next one, or until a message (a key, the desktop's controls) comes.
        ui_wait_message(player_wait_ms(player_elapsed_ms()));
    }
    player_mpris_close();

    engine->stop();
    engine->close();
    engine->destroy();
    ui_release_dc(s.window, s.dc);
    ui_destroy_window(s.window);
    s.dc = nullptr;
    s.window = nullptr;
}
