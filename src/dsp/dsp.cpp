// dsp.cpp -- DSP core: state, parameters
#include "dsp/dsp.h"

#include <cstdlib>

static DspAllocHook dsp_alloc_hook = malloc;
static DspFreeHook dsp_free_hook = free;

void dsp_set_param(unsigned id, uintptr_t value)
{
    switch (id) {
    case DSP_PARAM_ALLOC:
        dsp_alloc_hook = reinterpret_cast<DspAllocHook>(value);
        break;
    case DSP_PARAM_FREE:
        dsp_free_hook = reinterpret_cast<DspFreeHook>(value);
        break;
    default:
        break;
    }
}

void* dsp_alloc(size_t size)
{
    return dsp_alloc_hook(size);
}

void dsp_free(void* block)
{
    dsp_free_hook(block);
}
