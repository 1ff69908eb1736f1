// dsp.h -- the DSP software mixer's public interface
#pragma once

#include <cstddef>
#include <cstdint>

// dsp_set_param ids
constexpr unsigned DSP_PARAM_WINDOW = 0;
constexpr unsigned DSP_PARAM_DEVICE = 1;
constexpr unsigned DSP_PARAM_WAKE = 2;
constexpr unsigned DSP_PARAM_SECONDARY = 3;
constexpr unsigned DSP_PARAM_ALLOC = 4;
constexpr unsigned DSP_PARAM_FREE = 5;

typedef void* (*DspAllocHook)(size_t size);
typedef void (*DspFreeHook)(void* block);

void dsp_set_param(unsigned id, uintptr_t value);

// The memory source of the DSP's clients (the Streamer allocates everything through it).
void* dsp_alloc(size_t size);
void dsp_free(void* block);
