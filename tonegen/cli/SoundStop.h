// Stops whatever the system sound player plays, from any thread. A header of
// its own, so that the Windows backend of the interruption calls it without
// meeting the system's declarations of the same multimedia names.
#pragma once

namespace ToneGenCli {

void StopSound();

} // namespace ToneGenCli
