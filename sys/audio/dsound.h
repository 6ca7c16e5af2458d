// The abstract interfaces of the DirectSound-shaped device layer: the device, its buffers and their
// notification positions. Method names, argument order and results follow DirectSound 8, so code written
// from a description of it reads the same here. Every object is reference counted (AddRef/Release); an
// object handed out through an out-pointer carries one reference for the caller. Buffers hold their own
// share of the mixer, so one released after the device is gone touches nothing freed.
#pragma once

#include "sys/audio/dsound_types.h"

namespace TS50::audio {

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IDirectSoundBuffer : public IUnknown {
 public:
  // Byte offsets of the play cursor (what has been heard) and the write cursor (the first byte the mixer
  // has not consumed yet, the first byte safe to write); either pointer may be null.
  virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
  // Copies the format, or stores its size in *written when format is null.
  virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* written) = 0;
  virtual HRESULT GetVolume(LONG* volume) = 0;
  virtual HRESULT GetPan(LONG* pan) = 0;
  virtual HRESULT GetFrequency(DWORD* frequency) = 0;
  virtual HRESULT GetStatus(DWORD* status) = 0;
  // Hands out one or two regions covering bytes from offset on, the second when the range wraps past the
  // end. The regions are copies: what is written reaches the buffer at Unlock.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
                       DWORD flags) = 0;
  // Starts playing from the current position; with DSBPLAY_LOOPING it wraps at the end instead of stopping.
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT SetCurrentPosition(DWORD newPosition) = 0;
  // The primary buffer only.
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
  // Hundredths of a decibel, DSBVOLUME_MIN (silence) to DSBVOLUME_MAX.
  virtual HRESULT SetVolume(LONG volume) = 0;
  // Hundredths of a decibel taken off the other side, DSBPAN_LEFT to DSBPAN_RIGHT.
  virtual HRESULT SetPan(LONG pan) = 0;
  virtual HRESULT SetFrequency(DWORD frequency) = 0;
  // Keeps the position, so Play resumes where Stop left.
  virtual HRESULT Stop() = 0;
  // Writes the regions of the last Lock into the buffer: the first bytes1/bytes2 bytes of each.
  virtual HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) = 0;
  // Gives a lost buffer its memory back; it then plays again.
  virtual HRESULT Restore() = 0;
};

class IDirectSoundNotify : public IUnknown {
 public:
  // Replaces the buffer's notification positions; the buffer must be stopped. Each event is signalled
  // when the play cursor passes its offset (DSBPN_OFFSETSTOP: when the buffer stops).
  virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;
};

class IDirectSound8 : public IUnknown {
 public:
  // DSBCAPS_PRIMARYBUFFER gives the primary buffer (no size, no format); otherwise a secondary buffer of
  // a PCM format with 1 or 2 channels, 8 or 16 bits, DSBFREQUENCY_MIN..DSBFREQUENCY_MAX frames a second.
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                    IUnknown* outer) = 0;
  // Accepted and otherwise ignored: nothing else shares this output.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
};

// The default output device (device must be null; outer must be null). It mixes nothing until a sink is
// connected (sound_device.h).
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** directSound, IUnknown* outer);

}  // namespace TS50::audio
