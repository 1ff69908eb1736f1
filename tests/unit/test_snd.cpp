// test_snd.cpp -- the sound device on SDL2: its buffers on the dummy driver, and a stream slot
// played through the whole DSP into the disk driver's capture file; the choice of the backend and
// the regions a sound server takes; the virtual device on the virtual clock
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "dsp/dsp_internal.h"
#include "platform/common/snd_loop.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/snd_virtual.h"
#include "platform/sync.h"
#include "support/support.h"

namespace {

const SndFormat OUTPUT = {SND_FORMAT_PCM, 2, 22050, 88200, 4, 16};

struct Found {
    int id;
    std::string description, module;
};

TEST(SoundDevice, BuffersOnTheDummyDriver)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    snd_set_backend(nullptr);
    std::vector<Found> found;
    snd_enumerate(
        [](int id, const char* description, const char* module, void* context) {
            static_cast<std::vector<Found>*>(context)->push_back({id, description, module});
            return true;
        },
        &found);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].id, 0);
    EXPECT_EQ(found[0].module, "dummy");

    SndDevice* device = nullptr;
    ASSERT_EQ(snd_create(0, &device), SND_OK);
    EXPECT_NE(snd_set_cooperative_level(device, nullptr, SND_LEVEL_WRITEPRIMARY), SND_OK);
    EXPECT_EQ(snd_set_cooperative_level(device, nullptr, SND_LEVEL_EXCLUSIVE), SND_OK);

    SndBufferDesc primary_desc = {SND_BUFFER_PRIMARY | SND_BUFFER_CTRLVOLUME, 0, nullptr};
    SndBuffer* primary = nullptr;
    ASSERT_EQ(snd_create_buffer(device, &primary_desc, &primary), SND_OK);
    EXPECT_EQ(snd_set_format(primary, &OUTPUT), SND_OK);
    EXPECT_EQ(snd_set_volume(primary, -5000), SND_OK);
    EXPECT_NE(snd_set_volume(primary, -10001), SND_OK);

    SndFormat mono = OUTPUT;
    mono.channels = 1;
    SndBufferDesc bad = {SND_BUFFER_CTRLVOLUME, 32768, &mono};
    SndBuffer* buffer = nullptr;
    EXPECT_EQ(snd_create_buffer(device, &bad, &buffer), SNDERR_BADFORMAT);
    SndBufferDesc desc = {SND_BUFFER_CTRLVOLUME, 32768, &OUTPUT};
    ASSERT_EQ(snd_create_buffer(device, &desc, &buffer), SND_OK);

    void *first, *second;
    uint32_t first_bytes, second_bytes;
    EXPECT_NE(snd_lock(buffer, 29400, 5880, &first, &first_bytes, nullptr, nullptr), SND_OK);
    ASSERT_EQ(snd_lock(buffer, 29400, 5880, &first, &first_bytes, &second, &second_bytes), SND_OK);
    EXPECT_EQ(first_bytes, 3368u);
    EXPECT_EQ(second_bytes, 2512u);
    EXPECT_EQ(static_cast<uint8_t*>(first) - static_cast<uint8_t*>(second), 29400);
    EXPECT_EQ(snd_unlock(buffer, first, first_bytes, second, second_bytes), SND_OK);

    // The callback moves the play cursor once the buffer plays, and it wraps inside the buffer.
    ASSERT_EQ(snd_play(buffer, SND_PLAY_LOOPING), SND_OK);
    uint32_t cursor = 0, write = 0;
    for (int i = 0; i < 200 && cursor == 0; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(snd_get_position(buffer, &cursor, &write), SND_OK);
    }
    EXPECT_NE(cursor, 0u);
    EXPECT_LT(cursor, 32768u);
    EXPECT_EQ(cursor % 4, 0u);

    snd_release_buffer(buffer);
    snd_release_buffer(primary);
    snd_release_device(device);
}

// A host whose device goes away when the test says so and opens again after a number of tries.
struct LossyHost {
    bool gone = false;
    int refusals = 0;  // reopens that fail before one succeeds
    int reopens = 0;
};
LossyHost lossy;

const SndLoopHost LOSSY_HOST = {[](SndLoopDevice*) {},
                                [](SndLoopDevice*) {},
                                [](SndLoopDevice*) { return lossy.gone; },
                                [](SndLoopDevice*) {
                                    lossy.reopens++;
                                    if (lossy.reopens <= lossy.refusals)
                                        return SNDERR_NODRIVER;
                                    lossy.gone = false;
                                    return SND_OK;
                                },
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr};

TEST(SoundDevice, LostBuffersRefuseUntilTheDeviceOpensAgain)
{
    lossy = {false, 2, 0};
    SndLoopDevice* device = snd_loop_device_new(&LOSSY_HOST, 1, SND_DEVICE_FRAMES);
    SndBufferDesc desc = {SND_BUFFER_CTRLVOLUME, 32768, &OUTPUT};
    SndBuffer* buffer = nullptr;
    ASSERT_EQ(snd_loop_create_buffer(device, &desc, &buffer), SND_OK);
    ASSERT_EQ(snd_loop_play(buffer, SND_PLAY_LOOPING), SND_OK);
    std::vector<int16_t> period(SND_DEVICE_FRAMES * 2);
    snd_loop_play_period(device, period.data(), SND_DEVICE_FRAMES);
    EXPECT_EQ(snd_loop_restore(buffer), SND_OK);  // not lost: nothing to do
    EXPECT_EQ(lossy.reopens, 0);

    lossy.gone = true;
    void *first, *second;
    uint32_t first_bytes, second_bytes, play, write;
    EXPECT_EQ(snd_loop_get_position(buffer, &play, &write), SNDERR_BUFFERLOST);
    EXPECT_EQ(snd_loop_lock(buffer, 0, 11760, &first, &first_bytes, &second, &second_bytes), SNDERR_BUFFERLOST);
    EXPECT_EQ(snd_loop_play(buffer, SND_PLAY_LOOPING), SNDERR_BUFFERLOST);
    // The player takes nothing from a lost device: the music waits where it stood.
    snd_loop_play_period(device, period.data(), SND_DEVICE_FRAMES);
    EXPECT_EQ(snd_loop_buffer(buffer)->play_cursor.load(), SND_DEVICE_FRAMES * 4);

    EXPECT_EQ(snd_loop_restore(buffer), SNDERR_BUFFERLOST);
    EXPECT_EQ(snd_loop_restore(buffer), SNDERR_BUFFERLOST);
    EXPECT_EQ(snd_loop_lock(buffer, 0, 11760, &first, &first_bytes, &second, &second_bytes), SNDERR_BUFFERLOST);
    EXPECT_EQ(snd_loop_restore(buffer), SND_OK);
    EXPECT_EQ(lossy.reopens, 3);
    // Restored memory starts afresh: stopped, at offset 0.
    ASSERT_EQ(snd_loop_get_position(buffer, &play, &write), SND_OK);
    EXPECT_EQ(play, 0u);
    snd_loop_play_period(device, period.data(), SND_DEVICE_FRAMES);
    EXPECT_EQ(snd_loop_buffer(buffer)->play_cursor.load(), 0u);
    ASSERT_EQ(snd_loop_lock(buffer, 0, 11760, &first, &first_bytes, &second, &second_bytes), SND_OK);
    EXPECT_EQ(snd_loop_unlock(buffer, first, first_bytes, second, second_bytes), SND_OK);
    EXPECT_EQ(snd_loop_play(buffer, SND_PLAY_LOOPING), SND_OK);
    snd_loop_release_buffer(buffer);
    snd_loop_device_delete(device);
}

// The backend table follows the setting: SDL when named (or when only another driver of SDL's
// than its PulseAudio one is named), libpulse when named, even with no server to answer, which its
// device then reports. With no server, SDL's PulseAudio driver has no device either.
TEST(SoundDevice, SettingChoosesTheBackend)
{
    struct Case {
        const char* sound;  // CORVANE_SOUND, null for unset
        const char* sdl_driver;
        const char* module;  // of the first device enumerated
        bool creates;
    };
    const Case cases[] = {
        {"sdl", "dummy", "dummy", true},
        {nullptr, "dummy", "dummy", true},
        {"pulse", "dummy", "pulse", false},
        {nullptr, "pulseaudio", "", false},
    };
    setenv("PULSE_SERVER", "unix:/nonexistent/corvane-no-server", 1);
    snd_set_backend(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound ? c.sound : "(unset)");
        if (c.sound)
            setenv("CORVANE_SOUND", c.sound, 1);
        else
            unsetenv("CORVANE_SOUND");
        setenv("SDL_AUDIODRIVER", c.sdl_driver, 1);
        std::string module;
        snd_enumerate(
            [](int, const char*, const char* name, void* context) {
                *static_cast<std::string*>(context) = name;
                return false;
            },
            &module);
        EXPECT_EQ(module, c.module);
        SndDevice* device = nullptr;
        EXPECT_EQ(snd_create(0, &device) == SND_OK, c.creates);
        if (device)
            snd_release_device(device);
    }
    unsetenv("CORVANE_SOUND");
    unsetenv("PULSE_SERVER");
}

// A host without a player takes each unlocked region, the part before the wrap first, and tells
// the play cursor itself.
struct Taken {
    uint32_t offset, bytes;
};
std::vector<Taken> taken;
SndLoopBuffer* committed_to = nullptr;

const SndLoopHost SERVER_HOST = {[](SndLoopDevice*) {},
                                 [](SndLoopDevice*) {},
                                 nullptr,
                                 nullptr,
                                 [](SndLoopBuffer* buffer, const uint8_t* region, uint32_t bytes) {
                                     committed_to = buffer;
                                     taken.push_back({static_cast<uint32_t>(region - buffer->data), bytes});
                                     return SND_OK;
                                 },
                                 [](SndLoopBuffer*) { return SND_OK; },
                                 [](SndLoopBuffer*) { return 4000u; },
                                 nullptr};

TEST(SoundDevice, RegionsGoToAServerAsTheyAreUnlocked)
{
    taken.clear();
    SndLoopDevice* device = snd_loop_device_new(&SERVER_HOST, 1, 64);
    SndBufferDesc desc = {SND_BUFFER_CTRLVOLUME, 32768, &OUTPUT};
    SndBuffer* buffer = nullptr;
    ASSERT_EQ(snd_loop_create_buffer(device, &desc, &buffer), SND_OK);
    void *first, *second;
    uint32_t first_bytes, second_bytes, play, write;
    const uint32_t offsets[] = {0, 29400};
    for (uint32_t offset : offsets) {
        ASSERT_EQ(snd_loop_lock(buffer, offset, 5880, &first, &first_bytes, &second, &second_bytes), SND_OK);
        ASSERT_EQ(snd_loop_unlock(buffer, first, first_bytes, second, second_bytes), SND_OK);
    }
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(committed_to, buffer);
    EXPECT_EQ(taken[0].offset, 0u);
    EXPECT_EQ(taken[0].bytes, 5880u);
    EXPECT_EQ(taken[1].offset, 29400u);
    EXPECT_EQ(taken[1].bytes, 3368u);
    EXPECT_EQ(taken[2].offset, 0u);
    EXPECT_EQ(taken[2].bytes, 2512u);
    // A region that is not the buffer's is refused, not sent.
    ASSERT_EQ(snd_loop_lock(buffer, 0, 4, &first, &first_bytes, nullptr, nullptr), SND_OK);
    EXPECT_EQ(snd_loop_unlock(buffer, snd_loop_buffer(buffer)->data + 32768, 4, nullptr, 0), SNDERR_INVALIDPARAM);
    EXPECT_EQ(taken.size(), 3u);
    ASSERT_EQ(snd_loop_get_position(buffer, &play, &write), SND_OK);
    EXPECT_EQ(play, 4000u);
    snd_loop_release_buffer(buffer);
    snd_loop_device_delete(device);
}

// Frame i of the ring holds (2m, -2m) with m = 1000 + i; at the slot's full-scale gain 32767
// the output is the high half of the product: (m - 1, -m), which gives i back.
TEST(SoundDevice, StreamSlotReachesTheDiskDriverHalved)
{
    std::string dir = make_temp_dir("snd");
    ASSERT_FALSE(dir.empty());
    std::string capture = dir + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    snd_set_backend(nullptr);
    const uint32_t ring_frames = 11025;

    capture_debug_output(
        [](void*) {
            dsp_set_param(DSP_PARAM_SECONDARY, 1);
            dsp_init();
            dsps_alloc(0, ring_frames * 4, 22050, 16, 2);
            uint8_t* region = nullptr;
            uint32_t length = 0;
            dsps_lock(0, ring_frames * 4, &region, &length);
            for (uint32_t i = 0; i < length / 4; i++) {
                int16_t frame[2] = {static_cast<int16_t>(2 * (1000 + i)),
                                    static_cast<int16_t>(-2 * static_cast<int>(1000 + i))};
                memcpy(region + i * 4, frame, 4);
            }
            dsps_unlock(0);
            dsps_play(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            dsps_stop(0);
            dsps_free(0);
            dsp_destroy();
        },
        nullptr);

    std::ifstream in(capture, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> out(raw.size() / 2);
    memcpy(out.data(), raw.data(), out.size() * 2);
    size_t frames = out.size() / 2;
    const size_t RUN = 1000;  // 45 ms of the ring, in order
    bool found = false;
    for (size_t p = 0; p + RUN <= frames && !found; p++) {
        int32_t i0 = out[2 * p] - 999;
        if (i0 < 0 || i0 >= static_cast<int32_t>(ring_frames) || out[2 * p + 1] != -(1000 + i0))
            continue;
        size_t j = 0;
        for (; j < RUN; j++) {
            int32_t i = static_cast<int32_t>((i0 + j) % ring_frames);
            if (out[2 * (p + j)] != 999 + i || out[2 * (p + j) + 1] != -(1000 + i))
                break;
        }
        found = j == RUN;
    }
    EXPECT_TRUE(found) << "captured " << frames << " frames";
    unsetenv("SDL_DISKAUDIOFILE");
}

void keep_frames(const int16_t* frames, uint32_t count, void* context)
{
    auto* played = static_cast<std::vector<int16_t>*>(context);
    played->insert(played->end(), frames, frames + 2 * count);
}

// Frame i of a looping buffer of 2048 frames holds (i, -i).
// A backend table with an empty slot is refused whole, and the one in use stays.
TEST(SoundDevice, ATableWithAnEmptySlotIsRefused)
{
    struct Case {
        const char* slot;
        void (*empty)(SndBackend*);
    } cases[] = {
        {"enumerate", [](SndBackend* b) { b->enumerate = nullptr; }},
        {"create", [](SndBackend* b) { b->create = nullptr; }},
        {"release_device", [](SndBackend* b) { b->release_device = nullptr; }},
        {"lock", [](SndBackend* b) { b->lock = nullptr; }},
        {"get_position", [](SndBackend* b) { b->get_position = nullptr; }},
        {"release_buffer", [](SndBackend* b) { b->release_buffer = nullptr; }},
    };
    snd_set_backend(&snd_virtual_backend);
    for (const Case& c : cases) {
        SndBackend table = snd_virtual_backend;
        c.empty(&table);
        EXPECT_EQ(nullptr, snd_set_backend(&table)) << c.slot;
        EXPECT_EQ(&snd_virtual_backend, snd_set_backend(&snd_virtual_backend)) << c.slot;
    }
    SndBackend whole = snd_virtual_backend;
    EXPECT_EQ(&snd_virtual_backend, snd_set_backend(&whole));
    EXPECT_EQ(&whole, snd_set_backend(nullptr));
}

TEST(VirtualSoundDevice, PlaysPeriodsOfTheDeviceOnTheVirtualClock)
{
    std::vector<int16_t> played;
    sync_virtual_begin();
    snd_set_backend(&snd_virtual_backend);
    snd_virtual_set_sink(keep_frames, &played);
    SndDevice* device = nullptr;
    ASSERT_EQ(snd_create(0, &device), SND_OK);
    SndBufferDesc desc = {SND_BUFFER_CTRLVOLUME, 8192, &OUTPUT};
    SndBuffer* buffer = nullptr;
    ASSERT_EQ(snd_create_buffer(device, &desc, &buffer), SND_OK);
    void* region;
    uint32_t bytes;
    ASSERT_EQ(snd_lock(buffer, 0, 8192, &region, &bytes, nullptr, nullptr), SND_OK);
    for (int16_t i = 0; i < 2048; i++) {
        int16_t frame[2] = {i, static_cast<int16_t>(-i)};
        memcpy(static_cast<uint8_t*>(region) + 4 * i, frame, 4);
    }
    ASSERT_EQ(snd_unlock(buffer, region, bytes, nullptr, 0), SND_OK);
    ASSERT_EQ(snd_play(buffer, SND_PLAY_LOOPING), SND_OK);

    // Periods of 512 frames at 0, 23.2, 46.4, 69.7 and 92.9 ms.
    sync_sleep_ms(100);
    ASSERT_EQ(played.size(), 5u * 512 * 2);
    for (size_t f = 0; f < played.size() / 2; f++) {
        ASSERT_EQ(played[2 * f], static_cast<int16_t>(f % 2048)) << f;
        ASSERT_EQ(played[2 * f + 1], static_cast<int16_t>(-static_cast<int>(f % 2048))) << f;
    }
    uint32_t cursor = 0, write = 0;
    ASSERT_EQ(snd_get_position(buffer, &cursor, &write), SND_OK);
    EXPECT_EQ(cursor, 5u * 2048 % 8192);

    // While a writer holds a region, the periods that come due wait for its unlock.
    ASSERT_EQ(snd_lock(buffer, 0, 4, &region, &bytes, nullptr, nullptr), SND_OK);
    sync_sleep_ms(50);
    EXPECT_EQ(played.size(), 5u * 512 * 2);
    ASSERT_EQ(snd_unlock(buffer, region, bytes, nullptr, 0), SND_OK);
    EXPECT_EQ(played.size(), 7u * 512 * 2);  // 116.1 and 139.3 ms

    snd_release_buffer(buffer);
    snd_release_device(device);
    sync_sleep_ms(100);
    EXPECT_EQ(played.size(), 7u * 512 * 2);  // nothing after the release
    snd_virtual_set_sink(nullptr, nullptr);
    snd_set_backend(nullptr);
    sync_virtual_end();
}

// The disk driver's test above in virtual time: the output is exact from the first frame on, since
// the slot plays before the mixer's first turn.
TEST(VirtualSoundDevice, StreamSlotThroughTheDspIsExact)
{
    static std::vector<int16_t> played;
    played.clear();
    capture_debug_output(
        [](void*) {
            sync_virtual_begin();
            snd_set_backend(&snd_virtual_backend);
            snd_virtual_set_sink(keep_frames, &played);
            dsp_set_param(DSP_PARAM_SECONDARY, 1);
            dsp_init();
            dsps_alloc(0, 11025 * 4, 22050, 16, 2);
            uint8_t* region = nullptr;
            uint32_t length = 0;
            dsps_lock(0, 11025 * 4, &region, &length);
            for (uint32_t i = 0; i < length / 4; i++) {
                int16_t frame[2] = {static_cast<int16_t>(2 * (1000 + i)),
                                    static_cast<int16_t>(-2 * static_cast<int>(1000 + i))};
                memcpy(region + i * 4, frame, 4);
            }
            dsps_unlock(0);
            dsps_play(0);
            sync_sleep_ms(400);
            dsps_stop(0);
            dsps_free(0);
            dsp_destroy();
            snd_virtual_set_sink(nullptr, nullptr);
            snd_set_backend(nullptr);
            sync_virtual_end();
        },
        nullptr);
    ASSERT_GE(played.size(), 2u * 8000);
    for (int i = 0; i < 8000; i++) {
        ASSERT_EQ(played[2 * i], 999 + i) << i;
        ASSERT_EQ(played[2 * i + 1], -(1000 + i)) << i;
    }
}

}  // namespace
