// The software implementation of the DirectSound-shaped device: its buffers share one mixer, which the
// connected sink pulls. Also the calls that are ours alone: connecting a sink and the test hooks.
#pragma once

#include <memory>
#include <string>

#include "sys/audio/dsound.h"
#include "sys/audio/sink.h"

namespace TS50::audio {

// Connects the device's output; a sink connected earlier is closed first. DSERR_NODRIVER (with the
// reason in *error) when the sink does not open, DSERR_INVALIDPARAM for a device of another layer.
HRESULT ConnectSink(IDirectSound8* device, std::shared_ptr<AudioSink> sink, std::string* error);

// Test hooks.
// While set, DirectSoundCreate8 fails with DSERR_NODRIVER.
void SetDirectSoundCreateFails(bool fails);
// The buffer loses its memory as when another program takes the output: it stops, reports
// DSBSTATUS_BUFFERLOST and refuses Play and Lock until Restore.
void LoseBuffer(IDirectSoundBuffer* buffer);

}  // namespace TS50::audio
