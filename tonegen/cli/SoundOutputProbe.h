// Whether the system sound player can open a sound output, asked before the
// tonegen command plays.
#pragma once

namespace ToneGenCli {

// The component does not report a play that could not start, so the command
// asks first: it starts one silent frame in the background and stops it at
// once.
bool SoundOutputAvailable();

} // namespace ToneGenCli
