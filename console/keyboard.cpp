#include "console/keyboard.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace {

// How long the bytes after an ESC may take to follow it and still form one key.
constexpr int kSequenceGapMs = 40;
constexpr int kWaitForever = -1;

} // namespace

Keyboard::Keyboard(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

int Keyboard::readByte(int timeoutMs) {
    if (ended_) return -1;
    for (;;) {
        pollfd poller{fd_, POLLIN, 0};
        int ready = poll(&poller, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            if (ready < 0) ended_ = true;
            return -1;
        }
        unsigned char byte;
        ssize_t got = read(fd_, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        ended_ = true; // end of input, a hang-up or a read error
        return -1;
    }
}

bool Keyboard::keyWaiting() {
    if (pending_ >= 0) return true;
    pending_ = readByte(0);
    return pending_ >= 0;
}

int Keyboard::readKey() {
    int code = pending_;
    pending_ = -1;
    if (code < 0) code = readByte(kWaitForever);
    if (code < 0) return ConsolePort::kNoMoreKeys;
    if (code == ConsolePort::kEscape && terminal_) return takeEscape();
    return code;
}

// After an ESC from a terminal: a sequence that follows at once (CSI "ESC [ ... final", SS3
// "ESC O x", or ESC plus one key for Alt) is one key that is not ESC.
int Keyboard::takeEscape() {
    int next = readByte(kSequenceGapMs);
    if (next < 0) return ConsolePort::kEscape;
    if (next == ConsolePort::kEscape) { // two ESC presses: the second is a key of its own
        pending_ = next;
        return ConsolePort::kEscape;
    }
    if (next == '[') {
        for (int byte = readByte(kSequenceGapMs); byte >= 0; byte = readByte(kSequenceGapMs)) {
            if (byte >= 0x40 && byte <= 0x7E) break; // the final byte of the sequence
        }
    } else if (next == 'O') {
        readByte(kSequenceGapMs);
    }
    return 0;
}
