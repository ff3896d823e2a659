#pragma once
// When the real Sondrel program's bells start against their second while its
// sound server's timeline moves or its own wall clock is set:
//
//   build/bench/sondrel-onset --case steady|suspend|restart|late|clockahead|clockback
//                             [--server pulseaudio|pipewire] [rings=N] [--busy|--heavier]
//
// Each case copies the built Sondrel into a program folder of its own with a
// database of N rings a second apart, each with a 0.3 s tone of its own
// pitch, and runs it on a sound server of the benchmark's own with a null
// sink "rs", which needs no desktop server: PulseAudio at s16le 44.1 kHz
// unless told, or PipeWire with pipewire-pulse at float32le 48 kHz. The rings
// are set once the runner's stream flows (the late case: once it has read
// its day), four seconds ahead. The sink's monitor is recorded by a recorder
// whose every read is timed (tests/runner/monitortimeline.h), and each bell
// is found by its pitch within half a second of its second and its onset
// put on the wall clock (tests/runner/heardbells.h). The cases, times from
// the first ring's second:
//   steady      N rings (24 unless told), nothing happens;
//   suspend     the sink suspended at 3.5 s and resumed at 6.5 s (14 rings);
//               the recorder starts again after the resume, since
//               PipeWire's monitor records only silence from a suspend on;
//   restart     the server killed at 3.5 s and started again (14 rings);
//   late        the runner started with no server, the server started 3 s
//               before the first ring, some 5 s after the runner read its
//               day (12 rings);
//   clockahead, clockback (PulseAudio only)  the runner alone under
//               libfaketime, its clock set 30 s ahead or back at 4.5 s, half-
//               way through the fifth of 10 rings (6 to 10 if told). Ahead,
//               five more rings at 40 s on the runner's clock sound at 10 s
//               on the true one; back, rings 6 to the last sound when the
//               runner's clock comes round to them again, 30 s later. Rings
//               6 to the last must not sound at their first seconds.
//
// Bells checked: those due at least 1 s after the event ended (1.5 s on
// PipeWire; 2 s for PulseAudio's restart and late cases, where a fresh null
// sink renders 2 s ahead when it loads and cannot take that back), those
// that ended before it began (on the recording made before it, for a
// restart and a suspend), and every bell of the steady case; the rest are
// shown, not judged. Each checked bell must be heard once and whole: 0.3 s
// long within 10 ms, with no gap of 1 ms or more inside (bellgaps.h).
//
// Prints the server's name and version (pactl info), the load, the rings,
// and for the bells after the event how many were heard once and whole,
// their median, worst and earliest onset in ms after their second and each
// bell's onset; the same for the bells before it; for the clock cases
// whether any bell that must not sound did; and how well each recording's
// timeline holds (a sample is put up to one of the sink's blocks before it
// was made, so onsets err early by up to a block). --busy and --heavier run
// the busy-machine load beside it (benchload.h). Ends with 1 when a checked
// bell is missing, heard twice or not whole, or a bell that must not sound
// did, 0 otherwise; 2 when the setup failed: a server, the
// runner's stream, the recorder or the runner's reading of its rings did not
// come, or the recording did not reach the last bell.
#include <QStringList>

// The arguments after the program's name; the exit code.
int RunOnsetCase(const QStringList &args);
