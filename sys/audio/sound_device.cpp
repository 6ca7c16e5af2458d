/*
 * Implements the DirectSound device and buffer interfaces over the software mixer.
 * DirectSoundCreate8 makes a device that owns a mixer, shares out one primary buffer and creates
 * secondary buffers, each registering a voice with that mixer. Calls on a secondary buffer change
 * its voice under the mixer's device lock, and sound comes out when the sink attached by
 * ConnectSink pulls the mix. Objects are reference counted, and secondary buffers share ownership
 * of the mixer.
 */
#include "sys/audio/sound_device.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "sys/audio/events.h"
#include "sys/audio/mixer.h"

namespace TS50::audio {

// Comparing raw bytes works because the 16 bytes of a GUID hold no padding.
bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

const GUID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_IDirectSoundNotify = {0xB0210783, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};

namespace {

std::atomic<bool> gCreateFails{false};

constexpr DWORD kPrimaryFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE |
                                DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
// Of these, the buffer consults only the CTRL flags and DSBCAPS_LOCDEFER later; the others are
// accepted without effect.
constexpr DWORD kSecondaryFlags = DSBCAPS_STATIC | DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY |
                                  DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPOSITIONNOTIFY |
                                  DSBCAPS_STICKYFOCUS | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2 |
                                  DSBCAPS_LOCDEFER;
// Understood by the interface but not offered by this device.
constexpr DWORD kUnavailableFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLFX | DSBCAPS_MUTE3DATMAXDISTANCE;

// A format the mixer does not take gives DSERR_BADFORMAT, one whose fields contradict each other
// DSERR_INVALIDPARAM. Passing means nBlockAlign is 1, 2 or 4, which later divisions by it rely on.
HRESULT CheckFormat(const WAVEFORMATEX* format) {
  if (format == nullptr) return DSERR_INVALIDPARAM;
  if (format->wFormatTag != WAVE_FORMAT_PCM) return DSERR_BADFORMAT;
  if (format->nChannels < 1 || format->nChannels > 2) return DSERR_BADFORMAT;
  if (format->wBitsPerSample != 8 && format->wBitsPerSample != 16) return DSERR_BADFORMAT;
  if (format->nSamplesPerSec < DSBFREQUENCY_MIN || format->nSamplesPerSec > DSBFREQUENCY_MAX) return DSERR_BADFORMAT;
  // For 16-bit stereo this is 2 * 16 / 8 = 4 bytes a frame, so at 44100 Hz nAvgBytesPerSec must be
  // 176400.
  const DWORD blockAlign = format->nChannels * format->wBitsPerSample / 8u;
  if (format->nBlockAlign != blockAlign || format->nAvgBytesPerSec != blockAlign * format->nSamplesPerSec) {
    return DSERR_INVALIDPARAM;
  }
  return DS_OK;
}

HRESULT CopyFormat(const WAVEFORMATEX& source, WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* written) {
  // A null format asks just for the size, so there must be somewhere to write it.
  if (format == nullptr) {
    if (written == nullptr) return DSERR_INVALIDPARAM;
    *written = sizeof(WAVEFORMATEX);
    return DS_OK;
  }
  if (sizeAllocated < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
  *format = source;
  if (written != nullptr) *written = sizeof(WAVEFORMATEX);
  return DS_OK;
}

// Reference counting shared by the objects of this layer: the last Release deletes the object.
class RefCounted {
 protected:
  ULONG AddReference() { return ++references_; }
  // The references left.
  template <class Self>
  ULONG DropReference(Self* self) {
    // The result is kept in a local because the counter goes away with the object. Deleting
    // through Self matters too: this base has no virtual destructor.
    const ULONG left = --references_;
    if (left == 0) delete self;
    return left;
  }

 private:
  // Starts at one, the creator's own reference, so a new object is handed out without an AddRef.
  std::atomic<ULONG> references_{1};
};

// The primary buffer stands for the output itself: it holds the format the program asked for, while the
// mix always goes out at the sinks' 44100 Hz 16-bit stereo.
class PrimaryBuffer final : public IDirectSoundBuffer, private RefCounted {
 public:
  PrimaryBuffer() {
    format_ = {WAVE_FORMAT_PCM, kMixChannels, kMixRate, kMixRate * 4, 4, 16, 0};
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (!(iid == IID_IDirectSoundBuffer)) return E_NOINTERFACE;
    AddRef();
    *object = static_cast<IDirectSoundBuffer*>(this);
    return DS_OK;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return DropReference(this); }

  HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override {
    if (playCursor != nullptr) *playCursor = 0;
    if (writeCursor != nullptr) *writeCursor = 0;
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* written) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return CopyFormat(format_, format, sizeAllocated, written);
  }
  // kPrimaryFlags admits no control flag, so the volume, pan and frequency calls are refused on
  // every primary buffer.
  HRESULT GetVolume(LONG*) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetPan(LONG*) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetFrequency(DWORD*) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT GetStatus(DWORD* status) override {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
    return DS_OK;
  }
  // There is no output memory to hand out, so this is refused whatever cooperative level was set.
  HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
  // The output always runs.
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
    // Nothing is started here; the call just checks its arguments, and play without looping is
    // refused.
    return reserved != 0 || priority != 0 || (flags & DSBPLAY_LOOPING) == 0 ? DSERR_INVALIDPARAM : DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT SetFormat(const WAVEFORMATEX* format) override {
    const HRESULT check = CheckFormat(format);
    if (FAILED(check)) return check;
    std::lock_guard<std::mutex> lock(mutex_);
    format_ = *format;
    // Only the plain structure is stored, so a caller's count of extra bytes must not be reported
    // back by GetFormat.
    format_.cbSize = 0;
    return DS_OK;
  }
  HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
  HRESULT Stop() override { return DS_OK; }
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Restore() override { return DS_OK; }

 private:
  std::mutex mutex_;
  WAVEFORMATEX format_;
};

// A voice in the mixer behind two COM interfaces. The mixer holds the voice by address from
// constructor to destructor, so the object must stay where it was allocated.
class SecondaryBuffer final : public IDirectSoundBuffer, public IDirectSoundNotify, private RefCounted {
 public:
  SecondaryBuffer(std::shared_ptr<Mixer> mixer, DWORD flags, DWORD bytes, const WAVEFORMATEX& format)
      : mixer_(std::move(mixer)), flags_(flags) {
    voice_.format = format;
    voice_.format.cbSize = 0;
    voice_.frequency = format.nSamplesPerSec;
    // Fills with silence in the buffer's own format: unsigned 8-bit samples rest at 0x80, signed
    // 16-bit ones at 0.
    voice_.memory.assign(bytes, format.wBitsPerSample == 8 ? 0x80 : 0);
    // Registered last, since the sink's thread can reach the voice as soon as this lock is
    // released.
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    mixer_->AddVoice(&voice_);
  }
  ~SecondaryBuffer() override {
    // Waits out a mix in progress, so the sink's thread is not left with a pointer to a destroyed
    // voice. The guard is released before mixer_ is, which matters when this buffer is the mixer's
    // last owner.
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    mixer_->RemoveVoice(&voice_);
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return DSERR_INVALIDPARAM;
    *object = nullptr;
    // The two interfaces are separate bases with different addresses, so each needs its own cast
    // before passing through void*. Both share one reference count.
    if (iid == IID_IDirectSoundBuffer) {
      *object = static_cast<IDirectSoundBuffer*>(this);
    } else if (iid == IID_IDirectSoundNotify && (flags_ & DSBCAPS_CTRLPOSITIONNOTIFY) != 0) {
      *object = static_cast<IDirectSoundNotify*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return DS_OK;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return DropReference(this); }

  HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override {
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    // Not zero: CreateSoundBuffer insists on whole frames and at least DSBSIZE_MIN bytes.
    const uint64_t total = voice_.FrameCount();
    const DWORD blockAlign = voice_.format.nBlockAlign;
    // Frame counts keep growing while a buffer loops, and the modulo folds them back. With 1000
    // frames of 4 bytes, 2500 consumed frames put the write cursor at 500 * 4 = byte 2000; the
    // play cursor trails it by what the sink still holds.
    if (playCursor != nullptr) *playCursor = static_cast<DWORD>(mixer_->PlayedFrames(voice_) % total * blockAlign);
    if (writeCursor != nullptr) *writeCursor = static_cast<DWORD>(voice_.consumedFrames % total * blockAlign);
    return DS_OK;
  }
  HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* written) override {
    // Needs no lock, as nothing here changes the format after the constructor.
    return CopyFormat(voice_.format, format, sizeAllocated, written);
  }
  HRESULT GetVolume(LONG* volume) override { return ReadControl(DSBCAPS_CTRLVOLUME, &BufferVoice::volume, volume); }
  HRESULT GetPan(LONG* pan) override { return ReadControl(DSBCAPS_CTRLPAN, &BufferVoice::pan, pan); }
  HRESULT GetFrequency(DWORD* frequency) override {
    return ReadControl(DSBCAPS_CTRLFREQUENCY, &BufferVoice::frequency, frequency);
  }
  HRESULT GetStatus(DWORD* status) override {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    if (voice_.lost) {
      *status = DSBSTATUS_BUFFERLOST;
    } else if (voice_.playing) {
      *status = DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0);
    } else {
      *status = 0;
    }
    return DS_OK;
  }

  // Gives the caller a copy of the range, so the mixer goes on reading the old samples until
  // Unlock puts the new ones in under the lock. A range running past the end continues at the
  // start of the buffer as region 2.
  HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
               DWORD flags) override {
    if (region1 == nullptr || bytes1 == nullptr || (region2 != nullptr && bytes2 == nullptr)) {
      return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    const DWORD size = static_cast<DWORD>(voice_.memory.size());
    // The flags replace the arguments before the range check, so a caller locking the entire
    // buffer may pass 0 bytes.
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) {
      offset = static_cast<DWORD>(voice_.consumedFrames % voice_.FrameCount() * voice_.format.nBlockAlign);
    }
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) bytes = size;
    if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    if (voice_.lost) return DSERR_BUFFERLOST;
    // One lock at a time: a second would hand out copies that the first Unlock could overwrite.
    if (locked_) return DSERR_INVALIDCALL;
    // In a 1000-byte buffer, 300 bytes from offset 900 become 100 at the end and 200 at the start.
    // A caller that passes no region2 gets just the first 100 and learns so from bytes1.
    const DWORD first = std::min(bytes, size - offset);
    const DWORD second = region2 != nullptr ? bytes - first : 0;
    // Both parts lie back to back in one block. Resizing may move it, which is another reason to
    // get here only with no lock outstanding.
    staging_.resize(static_cast<size_t>(first) + second);
    std::memcpy(staging_.data(), voice_.memory.data() + offset, first);
    std::memcpy(staging_.data() + first, voice_.memory.data(), second);
    locked_ = true;
    lockOffset_ = offset;
    lockBytes1_ = first;
    lockBytes2_ = second;
    *region1 = staging_.data();
    *bytes1 = first;
    if (region2 != nullptr) {
      *region2 = second > 0 ? staging_.data() + first : nullptr;
      *bytes2 = second;
    }
    return DS_OK;
  }

  HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) override {
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    // The pointers must be those Lock gave. The sizes may be smaller, and then just that many
    // bytes of each part are written back. A refused call leaves the lock in place, so it can be
    // repeated with correct arguments.
    if (!locked_ || region1 != staging_.data() || bytes1 > lockBytes1_) return DSERR_INVALIDPARAM;
    if (region2 != nullptr && (region2 != staging_.data() + lockBytes1_ || bytes2 > lockBytes2_)) {
      return DSERR_INVALIDPARAM;
    }
    // Without region2 the size has not been checked above, so it must not reach the copy.
    if (region2 == nullptr) bytes2 = 0;
    std::memcpy(voice_.memory.data() + lockOffset_, staging_.data(), bytes1);
    std::memcpy(voice_.memory.data(), staging_.data() + lockBytes1_, bytes2);
    locked_ = false;
    return DS_OK;
  }

  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
    // A priority is accepted for buffers made with DSBCAPS_LOCDEFER, but nothing uses its value.
    if (reserved != 0 || (priority != 0 && (flags_ & DSBCAPS_LOCDEFER) == 0)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    if (voice_.lost) return DSERR_BUFFERLOST;
    // The position is left alone, so Play on a playing buffer changes no more than whether it
    // loops.
    voice_.playing = true;
    voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  }
  HRESULT SetCurrentPosition(DWORD newPosition) override {
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    if (newPosition >= voice_.memory.size()) return DSERR_INVALIDPARAM;
    // Rounds down to a whole frame: with 4-byte frames, byte 10 becomes frame 2, which starts at
    // byte 8.
    voice_.consumedFrames = newPosition / voice_.format.nBlockAlign;
    // Just after a move the sink may still hold frames from before it; the floor keeps them from
    // dragging the play cursor behind the new position.
    voice_.playFloorFrames = voice_.consumedFrames;
    voice_.phase = 0;
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
  HRESULT SetVolume(LONG volume) override {
    // flags_ is const, so the control is checked before locking. Values out of range are refused,
    // not clamped.
    if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    voice_.volume = volume;
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    if ((flags_ & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    voice_.pan = pan;
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if ((flags_ & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
    // Must come before the range check, because DSBFREQUENCY_ORIGINAL is 0 and lies below
    // DSBFREQUENCY_MIN.
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = voice_.format.nSamplesPerSec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    voice_.frequency = frequency;
    return DS_OK;
  }
  HRESULT Stop() override {
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    mixer_->StopVoice(voice_);
    return DS_OK;
  }
  HRESULT Restore() override {
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    // Just the mark is cleared: the samples are not touched, and the buffer stays silent until the
    // next Play.
    voice_.lost = false;
    return DS_OK;
  }

  HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override {
    if (count > 0 && positions == nullptr) return DSERR_INVALIDPARAM;
    // The new list is built in full before the lock is taken, so a bad entry leaves the old list
    // in force. A count of 0 clears the list.
    std::vector<NotificationPosition> notifications;
    for (DWORD i = 0; i < count; ++i) {
      const DSBPOSITIONNOTIFY& position = positions[i];
      std::shared_ptr<EventState> event = ShareEvent(position.hEventNotify);
      if (event == nullptr) return DSERR_INVALIDPARAM;
      // DSBPN_OFFSETSTOP stands for the stop itself and is no byte offset, so it is exempt from
      // the range check.
      if (position.dwOffset != DSBPN_OFFSETSTOP && position.dwOffset >= voice_.memory.size()) {
        return DSERR_INVALIDPARAM;
      }
      notifications.push_back({position.dwOffset, std::move(event)});
    }
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    // Checked under the lock, since the sink's thread may end a one-shot voice at any moment.
    if (voice_.playing) return DSERR_INVALIDCALL;
    voice_.notifications = std::move(notifications);
    return DS_OK;
  }

  void Lose() {
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    // Stopping comes first so that a playing buffer still signals its stop notifications. The mark
    // then makes Lock and Play fail until Restore.
    mixer_->StopVoice(voice_);
    voice_.lost = true;
  }

  // A control's value, when the buffer was made with that control.
  template <class T>
  HRESULT ReadControl(DWORD control, T BufferVoice::*field, T* value) {
    // This test comes first, so a missing control is reported even when value is null.
    if ((flags_ & control) == 0) return DSERR_CONTROLUNAVAIL;
    if (value == nullptr) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> lock(mixer_->DeviceLock());
    *value = voice_.*field;
    return DS_OK;
  }

 private:
  const std::shared_ptr<Mixer> mixer_;
  const DWORD flags_;
  BufferVoice voice_;
  // The copy handed out by Lock, written back by Unlock.
  bool locked_ = false;
  std::vector<uint8_t> staging_;
  // What Lock gave out: where part one starts in the voice's memory and the size of each part.
  // Part two, if there is one, starts at byte 0.
  DWORD lockOffset_ = 0;
  DWORD lockBytes1_ = 0;
  DWORD lockBytes2_ = 0;
};

// Ties together one mixer, the sink pulling it and the primary buffer. It keeps no list of
// secondary buffers and they hold no reference to it, so they can outlive the device, though by
// then its sink is closed.
class SoundDevice final : public IDirectSound8, private RefCounted {
 public:
  SoundDevice() : mixer_(std::make_shared<Mixer>()) {}
  ~SoundDevice() override {
    // Others may share the sink, so dropping the pointer alone might not end its pulling.
    if (sink_) sink_->Close();
    // Gives up the device's own reference; the primary lives on while a caller still holds one.
    if (primary_ != nullptr) primary_->Release();
  }

  HRESULT QueryInterface(REFIID, void** object) override {
    if (object != nullptr) *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return AddReference(); }
  ULONG Release() override { return DropReference(this); }

  HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                            IUnknown* outer) override {
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if (description == nullptr || description->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
    const DWORD flags = description->dwFlags;
    // Tested ahead of the two masks below, which would report these flags as DSERR_INVALIDPARAM
    // instead.
    if ((flags & kUnavailableFlags) != 0) return DSERR_CONTROLUNAVAIL;
    if ((flags & DSBCAPS_PRIMARYBUFFER) != 0) {
      // A primary buffer is described by flags alone; its format is set later through SetFormat.
      if ((flags & ~kPrimaryFlags) != 0 || description->dwBufferBytes != 0 || description->lpwfxFormat != nullptr) {
        return DSERR_INVALIDPARAM;
      }
      // The lock keeps two threads from each creating a primary. The object's initial reference
      // stays with the device, and every caller receives one more.
      std::lock_guard<std::mutex> lock(primaryMutex_);
      if (primary_ == nullptr) primary_ = new PrimaryBuffer;
      primary_->AddRef();
      *buffer = primary_;
      return DS_OK;
    }
    if ((flags & ~kSecondaryFlags) != 0) return DSERR_INVALIDPARAM;
    // Also catches a null format, so the pointer can be followed below and nBlockAlign is not zero
    // in the modulo.
    const HRESULT formatCheck = CheckFormat(description->lpwfxFormat);
    if (FAILED(formatCheck)) return formatCheck;
    const DWORD bytes = description->dwBufferBytes;
    // Sizes must be whole frames: with 4-byte frames, 1002 bytes leave 2 over and are refused.
    if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX || bytes % description->lpwfxFormat->nBlockAlign != 0) {
      return DSERR_INVALIDPARAM;
    }
    *buffer = static_cast<IDirectSoundBuffer*>(new SecondaryBuffer(mixer_, flags, bytes, *description->lpwfxFormat));
    return DS_OK;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD level) override {
    // The level is checked for range and not stored, so no later call depends on it.
    return level >= DSSCL_NORMAL && level <= DSSCL_WRITEPRIMARY ? DS_OK : DSERR_INVALIDPARAM;
  }

  HRESULT Connect(std::shared_ptr<AudioSink> sink, std::string* error) {
    if (sink == nullptr) return DSERR_INVALIDPARAM;
    // The old sink is closed before the new one opens, so the two do not pull the same mixer at
    // once. If opening fails, the device is left without a sink and its buffers stop advancing.
    if (sink_) sink_->Close();
    sink_.reset();
    if (!sink->Open(mixer_, error)) return DSERR_NODRIVER;
    sink_ = std::move(sink);
    return DS_OK;
  }

 private:
  const std::shared_ptr<Mixer> mixer_;
  std::shared_ptr<AudioSink> sink_;
  std::mutex primaryMutex_;
  PrimaryBuffer* primary_ = nullptr;  // one reference held by the device
};

}  // namespace

HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** directSound, IUnknown* outer) {
  if (directSound == nullptr) return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  if (outer != nullptr) return DSERR_NOAGGREGATION;
  // Just the default device exists, named by a null GUID. The switch set by
  // SetDirectSoundCreateFails gives the same error as an unknown device.
  if (device != nullptr || gCreateFails.load()) return DSERR_NODRIVER;
  *directSound = new SoundDevice;
  return DS_OK;
}

HRESULT ConnectSink(IDirectSound8* device, std::shared_ptr<AudioSink> sink, std::string* error) {
  // The cast yields null for a null pointer or another implementation of the interface, and both
  // are refused.
  auto* ours = dynamic_cast<SoundDevice*>(device);
  if (ours == nullptr) return DSERR_INVALIDPARAM;
  return ours->Connect(std::move(sink), error);
}

void SetDirectSoundCreateFails(bool fails) { gCreateFails.store(fails); }

void LoseBuffer(IDirectSoundBuffer* buffer) {
  // A null pointer or a primary buffer fails the cast and is ignored.
  if (auto* secondary = dynamic_cast<SecondaryBuffer*>(buffer)) secondary->Lose();
}

}  // namespace TS50::audio
