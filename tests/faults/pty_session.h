#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

// A program run on a pseudo-terminal of its own, as a user at a console runs it: the terminal is
// its standard input, output and error and its controlling terminal, so keys typed here (Ctrl-C
// included) reach it as they would from a keyboard. The test keeps the terminal's other end open
// and so can read its settings at any moment, also after the program has gone.
class PtySession {
public:
    // Starts `program` in `folder` on a new terminal whose settings are `settings`.
    PtySession(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& folder, const termios& settings);
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Reads what the program prints until `text` has appeared (true) or `timeoutSeconds` passed.
    bool readUntil(const std::string& text, int timeoutSeconds = 30);

    // Types bytes at the terminal's keyboard.
    void type(const std::string& keys);

    void sendSignal(int signal);

    // Closes the terminal's keyboard-and-screen end, as when a terminal window is closed.
    void hangUp();

    // Waits for the program to end, reading what it prints meanwhile. False when it did not end
    // within the time; it is then killed.
    bool waitForEnd(int timeoutSeconds = 30);

    termios settings() const;

    const std::string& printed() const { return printed_; }
    int exitStatus() const { return exitStatus_; } // -1 unless it exited
    int endSignal() const { return endSignal_; }   // 0 unless a signal ended it

private:
    void drain(int timeoutMs);

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    std::string printed_;
    int exitStatus_ = -1;
    int endSignal_ = 0;
};

// The default settings of a new terminal (line editing and echo on), with a few values that the
// program has no reason to touch made distinctive, so that an incomplete restore shows.
termios startingTerminalSettings();

// Whether two sets of terminal settings are the same in every field a program can change.
bool sameSettings(const termios& a, const termios& b);
