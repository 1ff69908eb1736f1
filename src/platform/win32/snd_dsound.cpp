// snd_dsound.cpp -- the host's sound backend on Windows: DirectSound itself. The snd_ calls have
// its shape, so each is the method of the same name; results are its own HRESULTs.
#include <cstring>
#include <new>

#include "platform/common/snd_host.h"
#include "platform/win32/windows_host.h"

#include <mmsystem.h>

#include <dsound.h>

namespace {

// DirectSound's objects behind the handles this backend makes.
struct DsDevice : SndDevice {
    // The device object from DirectSoundCreate; ds_release_device releases it before deleting the
    // wrapper.
    IDirectSound* sound;
};

// bytes is kept beside the buffer so that ds_lock can check a one-region range against the size
// given at creation.
struct DsBuffer : SndBuffer {
    IDirectSoundBuffer* buffer;
    uint32_t bytes;  // 0 for the primary buffer, whose size DirectSound chooses
};

// The handles passed in must be ones ds_create or ds_create_buffer made, since the cast is
// unchecked.
DsDevice* ds(SndDevice* device)
{
    return static_cast<DsDevice*>(device);
}

DsBuffer* ds(SndBuffer* buffer)
{
    return static_cast<DsBuffer*>(buffer);
}

// One context serves two walks: with callback set, every device is handed to it; with callback
// null, the walk searches for wanted_id and records its GUID in guid and found.
struct DsEnumContext {
    SndEnumCallback callback;
    void* context;
    int next_id;
    int wanted_id;  // for a search: the device whose GUID is wanted
    GUID guid;
    bool found;
};

// Ids are given in enumeration order from 0, and returning FALSE stops DirectSound's walk. For
// wanted_id 2, the first two devices return TRUE and the third sets found, copies its GUID and
// returns FALSE.
BOOL CALLBACK ds_enum_callback(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID param)
{
    DsEnumContext* e = static_cast<DsEnumContext*>(param);
    int id = e->next_id++;
    if (e->callback)
        return e->callback(id, description, module, e->context) ? TRUE : FALSE;
    if (id != e->wanted_id)
        return TRUE;
    e->found = true;
    // The primary driver comes with no GUID, so guid keeps its initial value, which ds_create then
    // takes as the primary driver.
    if (guid)
        e->guid = *guid;
    return FALSE;
}

// Copied field for field; cbSize stays zero from the memset, so the format carries no extra bytes.
WAVEFORMATEX ds_wave_format(const SndFormat& format)
{
    WAVEFORMATEX wave;
    memset(&wave, 0, sizeof wave);
    wave.wFormatTag = format.format_tag;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.frames_per_second;
    wave.nAvgBytesPerSec = format.bytes_per_second;
    wave.nBlockAlign = format.block_align;
    wave.wBitsPerSample = format.bits_per_sample;
    return wave;
}

SndResult ds_enumerate(SndEnumCallback callback, void* context)
{
    // wanted_id is never consulted here, because the callback is set and handles every device.
    DsEnumContext e{callback, context, 0, -1, GUID{}, false};
    return DirectSoundEnumerateA(ds_enum_callback, &e);
}

// Device 0 is the one DirectSound enumerates first, the primary sound driver (no GUID).
SndResult ds_create(int device_id, SndDevice** device)
{
    *device = nullptr;
    // With no callback this walk is a search for device_id.
    DsEnumContext e{nullptr, nullptr, 0, device_id, GUID{}, false};
    HRESULT result = DirectSoundEnumerateA(ds_enum_callback, &e);
    if (FAILED(result))
        return result;
    // A successful walk that never reached device_id means there are fewer devices than the id.
    if (!e.found)
        return DSERR_NODRIVER;
    bool primary_driver = memcmp(&e.guid, &GUID_NULL, sizeof(GUID)) == 0;
    IDirectSound* sound = nullptr;
    // A null GUID pointer asks DirectSoundCreate for the default device.
    result = DirectSoundCreate(primary_driver ? nullptr : &e.guid, &sound, nullptr);
    if (FAILED(result))
        return result;
    // If the wrapper cannot be allocated, the device is released at once so nothing is left open.
    DsDevice* made = new (std::nothrow) DsDevice{{nullptr}, sound};
    if (!made) {
        sound->Release();
        return DSERR_OUTOFMEMORY;
    }
    *device = made;
    return DS_OK;
}

// Without an owner window of its own the program's sound follows the desktop's focus.
SndResult ds_set_cooperative_level(SndDevice* device, void* window, uint32_t level)
{
    // A null window falls back to the desktop window.
    HWND owner = window ? static_cast<HWND>(window) : GetDesktopWindow();
    return ds(device)->sound->SetCooperativeLevel(owner, level);
}

SndResult ds_get_caps(SndDevice* device, SndCaps* caps)
{
    DSCAPS ds_caps;
    memset(&ds_caps, 0, sizeof ds_caps);
    ds_caps.dwSize = sizeof ds_caps;
    HRESULT result = ds(device)->sound->GetCaps(&ds_caps);
    if (SUCCEEDED(result))
        caps->flags = ds_caps.dwFlags;
    return result;
}

SndResult ds_create_buffer(SndDevice* device, const SndBufferDesc* desc, SndBuffer** out)
{
    *out = nullptr;
    // wave is declared outside the if so that lpwfxFormat still points at live storage when
    // CreateSoundBuffer reads it.
    WAVEFORMATEX wave;
    DSBUFFERDESC ds_desc;
    memset(&ds_desc, 0, sizeof ds_desc);
    ds_desc.dwSize = sizeof ds_desc;
    ds_desc.dwFlags = desc->flags;
    ds_desc.dwBufferBytes = desc->bytes;
    if (desc->format) {
        wave = ds_wave_format(*desc->format);
        ds_desc.lpwfxFormat = &wave;
    }
    IDirectSoundBuffer* buffer = nullptr;
    HRESULT result = ds(device)->sound->CreateSoundBuffer(&ds_desc, &buffer, nullptr);
    if (FAILED(result))
        return result;
    DsBuffer* made =
        new (std::nothrow) DsBuffer{{nullptr}, buffer, (desc->flags & SND_BUFFER_PRIMARY) ? 0 : desc->bytes};
    if (!made) {
        buffer->Release();
        return DSERR_OUTOFMEMORY;
    }
    *out = made;
    return DS_OK;
}

void ds_release_device(SndDevice* device)
{
    if (!device)
        return;
    ds(device)->sound->Release();
    delete ds(device);
}

SndResult ds_set_format(SndBuffer* buffer, const SndFormat* format)
{
    WAVEFORMATEX wave = ds_wave_format(*format);
    return ds(buffer)->buffer->SetFormat(&wave);
}

SndResult ds_get_buffer_caps(SndBuffer* buffer, SndBufferCaps* caps)
{
    DSBCAPS ds_caps;
    memset(&ds_caps, 0, sizeof ds_caps);
    ds_caps.dwSize = sizeof ds_caps;
    HRESULT result = ds(buffer)->buffer->GetCaps(&ds_caps);
    if (SUCCEEDED(result)) {
        caps->flags = ds_caps.dwFlags;
        caps->bytes = ds_caps.dwBufferBytes;
    }
    return result;
}

SndResult ds_set_volume(SndBuffer* buffer, int32_t volume)
{
    return ds(buffer)->buffer->SetVolume(volume);
}

SndResult ds_lock(SndBuffer* buffer, uint32_t offset, uint32_t bytes, void** first, uint32_t* first_bytes,
                  void** second, uint32_t* second_bytes)
{
    // The callers that take one region only never get a range that wraps.
    if (!second && ds(buffer)->bytes && (offset >= ds(buffer)->bytes || bytes > ds(buffer)->bytes - offset))
        return DSERR_INVALIDPARAM;
    DWORD first_count = 0, second_count = 0;
    void* second_region = nullptr;
    // A caller with no second region gets null second-region pointers passed to Lock.
    HRESULT result = ds(buffer)->buffer->Lock(offset, bytes, first, &first_count, second ? &second_region : nullptr,
                                              second ? &second_count : nullptr, 0);
    if (FAILED(result))
        return result;
    *first_bytes = first_count;
    // The second outputs are written only when the caller asked for them.
    if (second) {
        *second = second_region;
        *second_bytes = second_count;
    }
    return DS_OK;
}

SndResult ds_unlock(SndBuffer* buffer, void* first, uint32_t first_bytes, void* second, uint32_t second_bytes)
{
    return ds(buffer)->buffer->Unlock(first, first_bytes, second, second_bytes);
}

SndResult ds_play(SndBuffer* buffer, uint32_t flags)
{
    // The first two arguments of Play are reserved and priority, both passed as 0.
    return ds(buffer)->buffer->Play(0, 0, flags);
}

SndResult ds_get_position(SndBuffer* buffer, uint32_t* play, uint32_t* write)
{
    DWORD play_at = 0, write_at = 0;
    HRESULT result = ds(buffer)->buffer->GetCurrentPosition(&play_at, &write_at);
    if (SUCCEEDED(result)) {
        // Either position may be null when the caller wants only one of them.
        if (play)
            *play = play_at;
        if (write)
            *write = write_at;
    }
    return result;
}

SndResult ds_restore(SndBuffer* buffer)
{
    return ds(buffer)->buffer->Restore();
}

void ds_release_buffer(SndBuffer* buffer)
{
    if (!buffer)
        return;
    ds(buffer)->buffer->Release();
    delete ds(buffer);
}

// DirectSound has buffers of its own, so every slot is its own, each filled by its name.
constexpr SndBackend ds_backend()
{
    // table{} starts with every slot null, so any slot not assigned below stays null.
    SndBackend table{};
    table.enumerate = ds_enumerate;
    table.create = ds_create;
    table.set_cooperative_level = ds_set_cooperative_level;
    table.get_caps = ds_get_caps;
    table.create_buffer = ds_create_buffer;
    table.release_device = ds_release_device;
    table.set_format = ds_set_format;
    table.get_buffer_caps = ds_get_buffer_caps;
    table.set_volume = ds_set_volume;
    table.lock = ds_lock;
    table.unlock = ds_unlock;
    table.play = ds_play;
    table.get_position = ds_get_position;
    table.restore = ds_restore;
    table.release_buffer = ds_release_buffer;
    return table;
}

}  // namespace

// The table is built once during static initialization from the constexpr builder.
const SndBackend snd_host_backend = ds_backend();
