#pragma once

// What the process sets up before anything else, so that no file it opens later takes the place
// of a standard stream.
//
// Each of descriptors 0, 1 and 2 that is not open is opened on /dev/null: otherwise the first
// file opened would become that descriptor, and the progress text would be written into the
// recording, or the keyboard would read samples. A closed standard input is then an input at its
// end: no key is waiting, and the overwrite prompt's answer is N. False when /dev/null cannot be
// opened; nothing can be reported then, and the run must not go ahead.
[[nodiscard]] bool openMissingStandardStreams();

// A write past the file-size limit (ulimit -f) or into a pipe whose reader has gone (| head)
// would end the process by a signal, with no message, no closing line and, in place, a file half
// picture and half recording. Ignored, they make the write fail: a failed image write is
// reported as the others are, and progress text that cannot be written does not stop the run.
void ignoreWriteSignals();
