// make_music.cpp -- synthesises the demo music (hangar, aftermath, engage) and writes, per stream
// file, one WAV per segment plus the description that `strtool build` turns into the .str file.
//
// Usage: make_music OUTDIR
//   OUTDIR/<file>/NN.wav     segment audio, 22050 Hz 16-bit stereo
//   OUTDIR/<file>.json       the stream description (segments, their rules, a cue sheet sub-file)
//   OUTDIR/<file>_cues.txt   that cue sheet
//
// Every track is a loop of one-bar segments rendered as a circle, so that a note ringing past the
// last bar sounds at the start of the first and the loop joins without a seam. Stingers end with
// the end marker and fall into a short silent segment. Tracks marked with a level variant choose
// their second bar by the engine's level: a calm bar at low levels, a driving one at high levels,
// the plain one in between.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>
#include <sndfile.h>

namespace {

constexpr int RATE = 22050;
constexpr double PI = 3.14159265358979323846;
// Ring of stream slot 0: five seconds, so two bars are always queued ahead of the mixer.
constexpr int STREAM_BUFFER_SIZE = 441000;
// Alternative keys of the level variants; the player's level of 25 is nearest to the plain bar.
constexpr int LEVEL_CALM = 0;
constexpr int LEVEL_PLAIN = 35;
constexpr int LEVEL_INTENSE = 75;

enum TrackKind { LOOP, LOOP_WITH_LEVELS, STING };

struct TrackSpec {
    const char* name;
    const char* file;
    int cue;   // branch key that starts the track; -1: the track opens its file
    int root;  // MIDI note of the tonic (bass register)
    bool minor;
    int bpm;
    int bars;   // bars of the loop (stingers: 1)
    int drive;  // 0 calm, 1 steady, 2 driving: bass pattern and percussion
    TrackKind kind;
    int progression;  // index into the progression tables
};

// The jukebox's tracks, in the order of its table; each file's first track is its cue -1 track.
const TrackSpec TRACKS[] = {
    {"Corvane Title", "hangar", -1, 50, false, 96, 4, 1, LOOP, 0},
    {"Arcade Theme", "hangar", 1, 43, false, 132, 4, 2, LOOP, 1},
    {"Arcade Victory", "hangar", 4, 48, false, 120, 2, 1, LOOP, 3},
    {"Arcade Death", "hangar", 3, 40, true, 90, 1, 0, STING, 2},
    {"Ready Room", "hangar", 0, 41, false, 100, 4, 1, LOOP_WITH_LEVELS, 2},
    {"Barracks", "hangar", 2, 46, false, 88, 4, 0, LOOP, 0},
    {"Briefing Intro", "hangar", 5, 48, true, 104, 2, 1, LOOP, 1},
    {"Briefing", "hangar", 6, 48, true, 104, 4, 1, LOOP, 0},
    {"Briefing End", "hangar", 7, 51, false, 104, 2, 0, LOOP, 3},

    {"Landing", "aftermath", -1, 45, false, 92, 4, 1, LOOP, 2},
    {"Damage Assessment", "aftermath", 0, 50, true, 84, 2, 0, LOOP, 1},
    {"Debriefing Bad", "aftermath", 1, 47, true, 86, 2, 0, LOOP, 2},
    {"Debriefing Good", "aftermath", 2, 43, false, 108, 2, 1, LOOP, 1},
    {"Office", "aftermath", 3, 41, false, 96, 2, 1, LOOP, 3},
    {"Medal", "aftermath", 4, 48, false, 112, 1, 1, STING, 0},
    {"Medal Purple Heart", "aftermath", 5, 45, true, 84, 1, 0, STING, 0},
    {"Medal Major", "aftermath", 6, 50, false, 120, 1, 1, STING, 1},
    {"Medal Minor", "aftermath", 7, 43, false, 112, 1, 1, STING, 2},

    {"Scramble", "engage", -1, 40, true, 140, 4, 2, LOOP, 0},
    {"Strike", "engage", 1, 45, true, 136, 2, 2, LOOP, 1},
    {"Escort", "engage", 2, 50, false, 120, 2, 1, LOOP, 1},
    {"Stand", "engage", 3, 43, true, 128, 2, 2, LOOP, 2},
    {"Patrol", "engage", 4, 48, false, 108, 2, 1, LOOP_WITH_LEVELS, 0},
    {"Combat", "engage", 5, 40, true, 144, 2, 2, LOOP_WITH_LEVELS, 3},
    {"Intense Combat", "engage", 6, 42, true, 150, 2, 2, LOOP_WITH_LEVELS, 1},
    {"Tailing Enemy", "engage", 7, 47, true, 132, 2, 1, LOOP, 3},
    {"Missile Tracking", "engage", 8, 49, true, 150, 1, 2, LOOP, 0},
    {"Badly Damaged", "engage", 9, 41, true, 100, 2, 0, LOOP, 2},
    {"Returning Defeated", "engage", 10, 50, true, 88, 2, 0, LOOP, 0},
    {"Returning Triumphant", "engage", 11, 46, false, 116, 2, 1, LOOP, 0},
    {"Returning", "engage", 12, 41, false, 104, 2, 1, LOOP, 2},
    {"Ally Killed", "engage", 13, 43, true, 90, 1, 0, STING, 1},
    {"Ace Killed", "engage", 14, 45, false, 130, 1, 1, STING, 1},
    {"Target Killed", "engage", 15, 40, false, 130, 1, 1, STING, 3},
    {"Wingman Killed", "engage", 16, 48, true, 90, 1, 0, STING, 0},
    {"Victory", "engage", 17, 48, false, 120, 1, 1, STING, 0},
    {"Defeat", "engage", 18, 50, true, 84, 1, 0, STING, 2},
    {"Eject", "engage", 19, 51, true, 110, 1, 1, STING, 3},
    {"Funeral", "engage", 20, 48, true, 84, 2, 0, LOOP, 1},
};

const char* const FILES[] = {"hangar", "aftermath", "engage"};

// Chord roots as scale degrees (0-based), one per bar, repeated to the loop's length.
const int PROGRESSIONS_MAJOR[4][4] = {{0, 4, 5, 3}, {0, 3, 4, 3}, {5, 3, 0, 4}, {0, 5, 3, 4}};
const int PROGRESSIONS_MINOR[4][4] = {{0, 5, 2, 6}, {0, 3, 4, 0}, {0, 6, 5, 6}, {0, 5, 3, 4}};
const int SCALE_MAJOR[7] = {0, 2, 4, 5, 7, 9, 11};
const int SCALE_MINOR[7] = {0, 2, 3, 5, 7, 8, 10};

// ---- Deterministic noise (the same music on every machine) ----
struct Random {
    uint32_t state;
};

uint32_t random_next(Random& r)
{
    r.state ^= r.state << 13;
    r.state ^= r.state >> 17;
    r.state ^= r.state << 5;
    return r.state;
}

double random_unit(Random& r)
{  // -1..1
    return (random_next(r) & 0xFFFFFF) / double(0x800000) - 1.0;
}

int random_below(Random& r, int n)
{
    return int(random_next(r) % uint32_t(n));
}

// ---- A stereo float buffer that can wrap (loops) or clip at its end (stingers) ----
struct Buffer {
    std::vector<float> left, right;
    bool circular;
};

Buffer buffer_make(long frames, bool circular)
{
    return Buffer{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f), circular};
}

void buffer_add(Buffer& b, long frame, double l, double r)
{
    long n = long(b.left.size());
    if (b.circular) {
        frame %= n;
    } else if (frame >= n) {
        return;
    }
    b.left[frame] += float(l);
    b.right[frame] += float(r);
}

double midi_hz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// ---- Instruments ----

// Round bass: sine with a touch of second harmonic, gently saturated; plucked envelope.
void play_bass(Buffer& b, long start, double seconds, double note, double velocity)
{
    double hz = midi_hz(note);
    long frames = long((seconds + 0.08) * RATE);
    for (long i = 0; i < frames; i++) {
        double t = double(i) / RATE;
        double env = std::min(1.0, t / 0.006) * (0.55 + 0.45 * std::exp(-t * 6.0));
        if (t > seconds)
            env *= std::max(0.0, 1.0 - (t - seconds) / 0.08);
        double phase = 2.0 * PI * hz * t;
        double s = std::sin(phase) + 0.25 * std::sin(2.0 * phase) + 0.08 * std::sin(3.0 * phase);
        s = std::tanh(0.9 * s) * 0.45 * velocity * env;
        buffer_add(b, start + i, s, s);
    }
}

// Warm pad: two slightly detuned additive saws per note, one leaning left and one right, with
// slow attack and release and the upper harmonics rolled off.
void play_pad(Buffer& b, long start, double seconds, double note, double velocity)
{
    double hz = midi_hz(note);
    const double detune[2] = {0.9965, 1.0035};
    long frames = long((seconds + 0.45) * RATE);
    int harmonics = std::min(9, int((RATE / 2.0) / (hz * 1.01)));
    for (long i = 0; i < frames; i++) {
        double t = double(i) / RATE;
        double env = std::min(1.0, t / 0.35);
        if (t > seconds)
            env *= std::max(0.0, 1.0 - (t - seconds) / 0.45);
        double sides[2] = {0.0, 0.0};
        for (int side = 0; side < 2; side++) {
            double phase = 2.0 * PI * hz * detune[side] * t + side * 1.3;
            // sin(k x) by the Chebyshev recurrence: one sine and one cosine per sample.
            double twice_cos = 2.0 * std::cos(phase), before = 0.0, current = std::sin(phase);
            for (int k = 1; k <= harmonics; k++) {
                sides[side] += current / (k * (1.0 + 0.35 * k));
                double next = twice_cos * current - before;
                before = current;
                current = next;
            }
        }
        double gain = 0.055 * velocity * env;
        buffer_add(b, start + i, gain * (0.75 * sides[0] + 0.25 * sides[1]),
                   gain * (0.25 * sides[0] + 0.75 * sides[1]));
    }
}

// Plucked lead: a Karplus-Strong string; pan places it in the stereo field.
void play_pluck(Buffer& b, long start, double note, double velocity, double pan, Random& rnd)
{
    double hz = midi_hz(note);
    int period = std::max(2, int(std::lround(RATE / hz)));
    std::vector<double> line(period);
    double previous = 0.0;
    for (int i = 0; i < period; i++) {  // softened noise burst: a rounder attack
        previous = 0.5 * previous + 0.5 * random_unit(rnd);
        line[i] = previous;
    }
    long frames = long(1.4 * RATE);
    double gain = 0.32 * velocity;
    for (long i = 0; i < frames; i++) {
        int k = int(i % period);
        double s = line[k];
        line[k] = 0.4985 * (line[k] + line[(k + 1) % period]);
        double fade = i > frames - 2000 ? double(frames - i) / 2000.0 : 1.0;
        buffer_add(b, start + i, gain * s * (1.0 - pan) * fade, gain * s * pan * fade);
    }
}

void play_kick(Buffer& b, long start, double velocity)
{
    double phase = 0.0;
    for (long i = 0; i < long(0.3 * RATE); i++) {
        double t = double(i) / RATE;
        double hz = 45.0 + 75.0 * std::exp(-t * 30.0);
        phase += 2.0 * PI * hz / RATE;
        double s = std::sin(phase) * std::exp(-t * 11.0) * 0.5 * velocity;
        buffer_add(b, start + i, s, s);
    }
}

void play_hat(Buffer& b, long start, double velocity, double pan, Random& rnd)
{
    double previous = 0.0;
    for (long i = 0; i < long(0.06 * RATE); i++) {
        double t = double(i) / RATE;
        double noise = random_unit(rnd);
        double s = (noise - previous) * std::exp(-t * 70.0) * 0.05 * velocity;  // high-passed
        previous = noise;
        buffer_add(b, start + i, s * (1.0 - pan), s * pan);
    }
}

void play_snare(Buffer& b, long start, double velocity, Random& rnd)
{
    double smooth = 0.0;
    for (long i = 0; i < long(0.18 * RATE); i++) {
        double t = double(i) / RATE;
        smooth = 0.6 * smooth + 0.4 * random_unit(rnd);
        double s = (0.6 * smooth * std::exp(-t * 22.0) + 0.4 * std::sin(2.0 * PI * 185.0 * t) * std::exp(-t * 30.0)) *
                   0.16 * velocity;
        buffer_add(b, start + i, s, s);
    }
}

// ---- Harmony and motif ----
struct Harmony {
    const int* scale;
    int root;
};

// MIDI note of a scale degree (may be negative or beyond 6) above the tonic at the given octave.
int degree_note(const Harmony& h, int degree, int octave)
{
    int d = ((degree % 7) + 7) % 7;
    int o = (degree - d) / 7;
    return h.root + 12 * (octave + o) + h.scale[d];
}

struct MotifNote {
    int slot;    // eighth note 0..7 in the bar
    int length;  // in eighths
    int degree;  // scale degree relative to the tonic
};

// A bar-long phrase: a rhythm from a small set and a melodic walk by steps and small leaps,
// starting on a chord tone; `resolve` ends it on the tonic.
std::vector<MotifNote> make_motif(Random& rnd, int chord_degree, bool resolve)
{
    static const char* const RHYTHMS[] = {"x.x.xx.x", "x..x..x.", "xx.x.x..", "x.xxx...",
                                          "x..xx.x.", ".xx.x.x.", "x.x..xx.", "xxx..x.."};
    const char* rhythm = RHYTHMS[random_below(rnd, 8)];
    std::vector<MotifNote> notes;
    int degree = chord_degree + 2 * random_below(rnd, 3);  // root, third or fifth
    for (int slot = 0; slot < 8; slot++) {
        if (rhythm[slot] != 'x')
            continue;
        int length = 1;
        while (slot + length < 8 && rhythm[slot + length] == '.')
            length++;
        notes.push_back({slot, length, degree});
        static const int STEPS[] = {-2, -1, -1, 1, 1, 2, 3, -3};
        degree += STEPS[random_below(rnd, 8)];
        if (degree > 9)
            degree -= 3;
        if (degree < -2)
            degree += 3;
    }
    if (resolve && !notes.empty())
        notes.back().degree = 7;
    return notes;
}

// ---- Rendering one bar of a track into a buffer ----
enum BarMood { BAR_NORMAL, BAR_CALM, BAR_INTENSE };

void render_bar(Buffer& b, long bar_start, const TrackSpec& t, const Harmony& h, int chord,
                const std::vector<MotifNote>& motif, BarMood mood, Random& rnd)
{
    double beat = 60.0 / t.bpm;
    long eighth = long(beat / 2.0 * RATE);
    int drive = t.drive + (mood == BAR_INTENSE ? 1 : 0) - (mood == BAR_CALM ? 1 : 0);

    // Pad: the chord's triad, held across the bar.
    for (int k = 0; k < 3; k++) {
        play_pad(b, bar_start, 4 * beat - 0.3, degree_note(h, chord + 2 * k, 1), 1.0);
    }

    // Bass: whole notes when calm, a root-fifth pulse when steady, eighths when driving.
    int bass_root = degree_note(h, chord, 0);
    if (drive <= 0) {
        play_bass(b, bar_start, 4 * beat * 0.9, bass_root, 0.9);
    } else if (drive == 1) {
        play_bass(b, bar_start, beat * 1.4, bass_root, 1.0);
        play_bass(b, bar_start + 3 * eighth, beat * 0.4, degree_note(h, chord + 4, 0), 0.7);
        play_bass(b, bar_start + 4 * eighth, beat * 1.4, bass_root, 0.9);
        play_bass(b, bar_start + 7 * eighth, beat * 0.4, bass_root + 12, 0.6);
    } else {
        for (int slot = 0; slot < 8; slot++) {
            int note = slot % 4 == 3 ? bass_root + 12 : bass_root;
            play_bass(b, bar_start + slot * eighth, beat * 0.4, note, slot % 2 ? 0.7 : 1.0);
        }
    }

    // Lead: the motif on the plucked string, with a softer echo a dotted eighth later on the
    // other side.
    double lead_velocity = mood == BAR_CALM ? 0.7 : 1.0;
    for (const MotifNote& n : motif) {
        int note = degree_note(h, n.degree, 2);
        long at = bar_start + n.slot * eighth;
        play_pluck(b, at, note, lead_velocity, 0.62, rnd);
        play_pluck(b, at + 3 * eighth / 2, note, 0.35 * lead_velocity, 0.3, rnd);
        if (mood == BAR_INTENSE && n.length >= 2) {
            play_pluck(b, at + eighth, note + 12, 0.5, 0.7, rnd);
        }
    }

    // Percussion, soft.
    if (drive >= 1) {
        play_kick(b, bar_start, 1.0);
        play_kick(b, bar_start + 4 * eighth, 0.8);
        for (int slot = 0; slot < 8; slot++) {
            play_hat(b, bar_start + slot * eighth, slot % 2 ? 0.6 : 1.0, 0.35, rnd);
        }
    }
    if (drive >= 2) {
        play_snare(b, bar_start + 2 * eighth, 1.0, rnd);
        play_snare(b, bar_start + 6 * eighth, 1.0, rnd);
        play_kick(b, bar_start + 5 * eighth, 0.6);
        for (int slot = 0; slot < 8; slot++) {
            play_hat(b, bar_start + slot * eighth + eighth / 2, 0.5, 0.65, rnd);
        }
    }
    if (drive >= 3) {
        play_kick(b, bar_start + 2 * eighth, 0.7);
        play_snare(b, bar_start + 7 * eighth, 0.6, rnd);
    }
}

// ---- Output ----
bool write_wav(const std::string& path, const Buffer& b, long first, long frames, double gain)
{
    SF_INFO info{};
    info.samplerate = RATE;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        std::fprintf(stderr, "make_music: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    std::vector<short> pcm(size_t(frames) * 2);
    for (long i = 0; i < frames; i++) {
        // Gentle saturation keeps rare peaks from clipping hard.
        double l = std::tanh(b.left[first + i] * gain) * 32767.0;
        double r = std::tanh(b.right[first + i] * gain) * 32767.0;
        pcm[2 * i] = short(std::lround(l));
        pcm[2 * i + 1] = short(std::lround(r));
    }
    bool ok = sf_writef_short(f, pcm.data(), frames) == frames;
    sf_close(f);
    return ok;
}

double peak_of(const Buffer& b)
{
    double peak = 1e-9;
    for (size_t i = 0; i < b.left.size(); i++) {
        peak = std::max(peak, double(std::fabs(b.left[i])));
        peak = std::max(peak, double(std::fabs(b.right[i])));
    }
    return peak;
}

// A segment of the description being assembled.
struct Segment {
    std::string wav;
    nlohmann::json branches = nlohmann::json::array();
    nlohmann::json alternatives = nlohmann::json::array();
    int next = -1;  // the segment that follows when no level choice applies
};

struct FileBuild {
    std::string dir;  // OUTDIR/<file>
    std::vector<Segment> segments;
    int silence = -1;  // the looping silent segment that follows the stingers
};

long bar_frames(const TrackSpec& t)
{
    return long(4 * 60.0 / t.bpm * RATE);
}

bool add_segment(FileBuild& fb, const Buffer& b, long first, long frames, double gain)
{
    char name[32];
    std::snprintf(name, sizeof name, "%02zu.wav", fb.segments.size());
    if (!write_wav(fb.dir + "/" + name, b, first, frames, gain))
        return false;
    Segment s;
    s.wav = std::string(fb.dir.substr(fb.dir.rfind('/') + 1)) + "/" + name;
    fb.segments.push_back(s);
    return true;
}

// Renders one track and appends its segments; returns the index of its first segment or -1.
int build_track(FileBuild& fb, const TrackSpec& t, uint32_t seed)
{
    Random rnd{seed * 2654435761u + 12345u};
    Harmony h{t.minor ? SCALE_MINOR : SCALE_MAJOR, t.root};
    const int* progression = (t.minor ? PROGRESSIONS_MINOR : PROGRESSIONS_MAJOR)[t.progression];
    long bar = bar_frames(t);
    int first = int(fb.segments.size());

    std::vector<int> chords(t.bars);
    std::vector<std::vector<MotifNote>> motifs(t.bars);
    std::vector<MotifNote> theme = make_motif(rnd, progression[0], t.bars == 1);
    for (int i = 0; i < t.bars; i++) {
        chords[i] = progression[i % 4];
        if (i == t.bars - 1 && t.bars > 1) {
            motifs[i] = make_motif(rnd, chords[i], true);  // the answer, home to the tonic
        } else if (i % 2 == 1) {
            motifs[i] = theme;  // the theme in sequence, moved to this bar's chord
            for (MotifNote& n : motifs[i])
                n.degree += chords[i] - chords[0];
        } else {
            motifs[i] = theme;
        }
    }

    if (t.kind == STING) {
        // The phrase once, then a second and a half to let it ring out.
        Buffer b = buffer_make(bar + long(1.5 * RATE), false);
        render_bar(b, 0, t, h, chords[0], motifs[0], BAR_NORMAL, rnd);
        play_pad(b, bar, 0.4, degree_note(h, 0, 1), 0.8);
        play_bass(b, bar, 0.8, degree_note(h, 0, 0), 0.8);
        double gain = 0.85 / peak_of(b);
        if (!add_segment(fb, b, 0, long(b.left.size()), gain))
            return -1;
        fb.segments[first].branches.push_back({"end", 0});
        fb.segments[first].next = fb.silence;
        return first;
    }

    // The loop as a circle, so the last bar's ringing notes land at the first bar's start.
    Buffer loop = buffer_make(bar * t.bars, true);
    for (int i = 0; i < t.bars; i++) {
        render_bar(loop, i * bar, t, h, chords[i], motifs[i], BAR_NORMAL, rnd);
    }
    double gain = 0.8 / peak_of(loop);
    for (int i = 0; i < t.bars; i++) {
        if (!add_segment(fb, loop, i * bar, bar, gain))
            return -1;
        fb.segments[first + i].next = i + 1 < t.bars ? first + i + 1 : first;
    }
    if (t.kind == LOOP_WITH_LEVELS) {
        // The second bar exists twice more, calm and driving; the first bar chooses by level.
        int variants[2];
        const BarMood moods[2] = {BAR_CALM, BAR_INTENSE};
        for (int v = 0; v < 2; v++) {
            Buffer alt = buffer_make(bar * t.bars, true);
            for (int i = 0; i < t.bars; i++) {
                render_bar(alt, i * bar, t, h, chords[i], motifs[i], i == 1 ? moods[v] : BAR_NORMAL, rnd);
            }
            variants[v] = int(fb.segments.size());
            if (!add_segment(fb, alt, bar, bar, gain))
                return -1;
            fb.segments[variants[v]].next = fb.segments[first + 1].next;
        }
        Segment& head = fb.segments[first];
        head.alternatives.push_back({LEVEL_CALM, variants[0]});
        head.alternatives.push_back({LEVEL_PLAIN, first + 1});
        head.alternatives.push_back({LEVEL_INTENSE, variants[1]});
    }
    return first;
}

bool build_file(const std::string& out, const char* file)
{
    FileBuild fb;
    fb.dir = out + "/" + file;
    std::error_code error;
    std::filesystem::create_directories(fb.dir, error);
    if (error) {
        std::fprintf(stderr, "make_music: cannot create %s: %s\n", fb.dir.c_str(), error.message().c_str());
        return false;
    }

    // Stingers fall into this quarter second of silence, which repeats until the end marker has
    // stopped the music. It is laid out last, since it is only ever reached as a target.
    int stings = 0;
    for (const TrackSpec& t : TRACKS)
        stings += std::strcmp(t.file, file) == 0 && t.kind == STING;

    std::string cues = std::string("Cue sheet of ") + file + ".str\n";
    nlohmann::json cue_branches = nlohmann::json::array();
    uint32_t seed = 1;
    std::vector<const TrackSpec*> tracks;
    for (const TrackSpec& t : TRACKS) {
        if (std::strcmp(t.file, file) == 0)
            tracks.push_back(&t);
    }
    // The silence's index is only known at the end; stingers point at a placeholder fixed below.
    const int SILENCE_PLACEHOLDER = -2;
    fb.silence = stings ? SILENCE_PLACEHOLDER : -1;
    for (const TrackSpec* t : tracks) {
        int first = build_track(fb, *t, seed++ + uint32_t(t->root) * 977u);
        if (first < 0)
            return false;
        char line[128];
        std::snprintf(line, sizeof line, "cue %3d  segment %3d  %s (%d bpm, %s %s)\n", t->cue, first, t->name, t->bpm,
                      t->minor ? "minor" : "major", t->kind == STING ? "stinger" : "loop");
        cues += line;
        if (t->cue >= 0)
            cue_branches.push_back({t->cue, first});
        else if (first != 0) {
            std::fprintf(stderr, "make_music: %s must open its file\n", t->name);
            return false;
        }
    }
    if (stings) {
        Buffer quiet = buffer_make(RATE / 4, false);
        int index = int(fb.segments.size());
        if (!add_segment(fb, quiet, 0, RATE / 4, 1.0))
            return false;
        fb.segments[index].next = index;
        for (Segment& s : fb.segments) {
            if (s.next == SILENCE_PLACEHOLDER)
                s.next = index;
        }
    }
    // The cues live on the first segment: after a stop the position is 0, so the jump finds them
    // there at once. The player asks for no branch, so they never steer plain playback.
    for (auto& c : cue_branches)
        fb.segments[0].branches.push_back(c);

    // Plain succession covers i -> i+1 below the last two indices; every other successor is
    // written as a single alternative, which the engine takes whatever the level.
    int count = int(fb.segments.size());
    nlohmann::json segments = nlohmann::json::array();
    for (int i = 0; i < count; i++) {
        Segment& s = fb.segments[i];
        bool plain = s.next == i + 1 && i < count - 2;
        if (s.alternatives.empty() && !plain)
            s.alternatives.push_back({0, s.next});
        segments.push_back({{"audio", s.wav}, {"branches", s.branches}, {"alternatives", s.alternatives}});
    }

    std::string cue_path = out + "/" + file + "_cues.txt";
    FILE* c = std::fopen(cue_path.c_str(), "w");
    if (!c || std::fputs(cues.c_str(), c) < 0 || std::fclose(c) != 0)
        return false;

    nlohmann::json desc = {{"channels", 2},        {"bits", 16},
                           {"rate", RATE},         {"stream_buffer_size", STREAM_BUFFER_SIZE},
                           {"segments", segments}, {"subfiles", {{"cues.txt", std::string(file) + "_cues.txt"}}},
                           {"chunk_size", 32768},  {"compress", true},
                           {"copies", 2}};
    std::string desc_path = out + "/" + file + ".json";
    FILE* d = std::fopen(desc_path.c_str(), "w");
    std::string text = desc.dump(1);
    if (!d || std::fputs(text.c_str(), d) < 0 || std::fclose(d) != 0)
        return false;
    std::printf("%s: %d segments\n", desc_path.c_str(), count);
    return true;
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): a build step; an exception ends it with its message
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_music OUTDIR\n");
        return 2;
    }
    for (const char* file : FILES) {
        if (!build_file(argv[1], file)) {
            std::fprintf(stderr, "make_music: failed to build %s\n", file);
            return 1;
        }
    }
    return 0;
}
