// test_dsp.cpp -- DSP core: start and stop, parameters, counts, master volume, pan table, texts
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "dsp/dsp_internal.h"
#include "support/scripted_sound.h"
#include "support/support.h"

namespace {

// One scripted device whose two result fields are SND_OK and whose capabilities offer a stereo,
// 16-bit primary buffer; StartAndStop installs it as the only device, with a count of 1.
const ScriptedDevice DEVICE = {"Scripted", "scripted", SND_OK, SND_OK, SND_CAPS_PRIMARYSTEREO | SND_CAPS_PRIMARY16BIT};

TEST(DspCore, StartAndStop)
{
    dsp_destroy();  // before any init: nothing happens
    EXPECT_EQ(dsp_get_state() & (DSP_STARTED | DSP_RUNNING), 0u);

    scripted_sound_install(&DEVICE, 1);
    dsp_set_param(DSP_PARAM_SECONDARY, 1);
    dsp_set_param(DSP_PARAM_WAKE, 0);  // not started: no effect
    dsp_set_voice_count(5);            // replaced by dsp_init
    capture_debug_output(
        [](void*) {
            // dsp_init runs inside the callback passed to capture_debug_output, and dsp_destroy
            // follows it there, so both happen within that one call.
            EXPECT_EQ(dsp_init(), 0);
            EXPECT_EQ(dsp_get_state() & (DSP_STARTED | DSP_RUNNING | DSP_SECONDARY),
                      DSP_STARTED | DSP_RUNNING | DSP_SECONDARY);
            // The 5 set before init is gone: init leaves 32 voices and 2 streams.
            EXPECT_EQ(dsp_get_voice_count(), 32);
            EXPECT_EQ(dsp_get_stream_count(), 2);
            dsp_destroy();
        },
        nullptr);
    // Destroy clears the started and running bits, but the secondary flag set by the parameter
    // survives it.
    EXPECT_EQ(dsp_get_state(), DSP_SECONDARY);
    scripted_sound_uninstall();
}

TEST(DspCore, ParametersAndOptions)
{
    uint32_t state = dsp_get_state();
    // Parameter 6 is also expected to leave the state as it was.
    dsp_set_param(256, 12345);  // the stream header's value: no effect, no message
    dsp_set_param(6, 1);
    EXPECT_EQ(dsp_get_state(), state);

    dsp_set_param(DSP_PARAM_SECONDARY, 0);
    EXPECT_FALSE(dsp_get_state() & DSP_SECONDARY);
    // Any non-zero value sets the flag, as 7 shows here.
    dsp_set_param(DSP_PARAM_SECONDARY, 7);
    EXPECT_TRUE(dsp_get_state() & DSP_SECONDARY);
    dsp_set_option_a(1);
    dsp_set_option_b(1);
    EXPECT_EQ(dsp_get_state() & (DSP_OPTION_A | DSP_OPTION_B), DSP_OPTION_A | DSP_OPTION_B);
    dsp_set_option_a(0);
    dsp_set_option_b(0);
    EXPECT_EQ(dsp_get_state() & (DSP_OPTION_A | DSP_OPTION_B), 0u);

    // The counter is static because the lambda below must capture nothing, so that unary + can
    // turn it into a plain function pointer for the parameter.
    static int allocations;
    allocations = 0;
    dsp_set_param(DSP_PARAM_ALLOC, reinterpret_cast<uintptr_t>(+[](size_t n) {
                      allocations++;
                      return malloc(n);
                  }));
    // dsp_alloc goes through the installed hook, so the count rises by one.
    free(dsp_alloc(10));
    EXPECT_EQ(allocations, 1);
    dsp_set_param(DSP_PARAM_ALLOC, 0);  // null brings back the standard allocator
    void* block = dsp_alloc(10);
    EXPECT_EQ(allocations, 1);
    dsp_free(block);

    char text[] = "abcdef";
    // The copy acts like memmove: "abcd" lands at offset 1, giving "aabcd" with the final 'f'
    // untouched.
    dsp_copy(text + 1, text, 4);  // overlapping
    EXPECT_STREQ(text, "aabcdf");
}

TEST(DspCore, CountsAndMasterVolume)
{
    struct Case {
        void (*set)(int);
        int (*get)();
        int value, stored;
    };
    // Traced: 40 voices clamp to 32 and -3 to 0, while 7 is kept; 5 streams clamp to 2, while 1 is
    // kept.
    const Case cases[] = {
        {dsp_set_voice_count, dsp_get_voice_count, 40, 32}, {dsp_set_voice_count, dsp_get_voice_count, -3, 0},
        {dsp_set_voice_count, dsp_get_voice_count, 7, 7},   {dsp_set_stream_count, dsp_get_stream_count, 5, 2},
        {dsp_set_stream_count, dsp_get_stream_count, 1, 1},
    };
    for (const Case& c : cases) {
        c.set(c.value);
        EXPECT_EQ(c.get(), c.stored) << c.value;
    }
    // These restore the counts that dsp_init sets, so later tests see them.
    dsp_set_voice_count(32);
    dsp_set_stream_count(2);
    dsp_set_master_volume(0x12345);
    // Only the low 16 bits are kept: 0x12345 is stored as 0x2345.
    EXPECT_EQ(dsp_get_master_volume(), 0x2345);
    dsp_set_master_volume(65535);
}

TEST(DspCore, PanTableIsAClosedRing)
{
    build_pan_table();
    const int rows[][3] = {{0, 32767, 32736},    {32, 32767, 0},        {63, 32767, -31713},   {64, 32736, -32767},
                           {96, 0, -32767},      {127, -31713, -32767}, {128, -32767, -32736}, {160, -32767, 0},
                           {192, -32736, 32767}, {224, 0, 32767},       {255, 31713, 32767}};
    for (const auto& row : rows) {
        // The test reads the shared internal state directly, not through an accessor.
        EXPECT_EQ(dsp_state.pan_table[row[0]].left, row[1]) << row[0];
        EXPECT_EQ(dsp_state.pan_table[row[0]].right, row[2]) << row[0];
    }
    // The check wraps 255 to 0, so the table must close on itself; the limit is that seam's step,
    // 32767 - 31713 = 1054.
    for (int i = 0; i < 256; i++) {
        const PanEntry& a = dsp_state.pan_table[i];
        const PanEntry& b = dsp_state.pan_table[(i + 1) % 256];
        EXPECT_LE(abs(a.left - b.left), 1054) << i;
        EXPECT_LE(abs(a.right - b.right), 1054) << i;
    }
}

TEST(DspCore, ErrorTexts)
{
    const std::pair<int32_t, const char*> cases[] = {
        {SND_OK, "The function succeeded."},
        {SNDERR_BUFFERLOST, "The buffer memory has been lost and must be restored."},
        {SNDERR_INVALIDCALL, "This function is not valid for the current state of this object"},
        {SNDERR_NOINTERFACE, "The requested COM interface is not available."},
        {static_cast<int32_t>(0x80004005u), "Unknow dsound error!"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(dsp_error_text(c.first), c.second);
}

}  // namespace
