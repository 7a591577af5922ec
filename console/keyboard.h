#pragma once

#include "demod/console_port.h"

// Key codes from a file descriptor (standard input).
//
// From a terminal (which TerminalMode has put in unbuffered, no-echo mode), an ESC that is the
// start of an escape sequence (an arrow or function key) is read with the rest of its sequence
// and counts as one key code 0; a lone ESC is ESC.
//
// From a pipe or a file, every byte is one key code; a key is waiting only when a byte can be
// read at once, and at the end of the input no key is waiting any more.
class Keyboard {
public:
    explicit Keyboard(int fd);

    bool keyWaiting();
    int readKey(); // ConsolePort::kNoMoreKeys once the input has ended

private:
    int readByte(int timeoutMs); // -1: none within the time (or the input has ended)
    int takeEscape();

    int fd_;
    bool terminal_;
    bool ended_ = false;
    int pending_ = -1; // a byte read by keyWaiting and not yet taken
};
