#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "console/keyboard.h"
#include "tests/support/temp_folder.h"

namespace {

struct Pipe {
    int ends[2];
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe() {
        closeWriter();
        close(ends[0]);
    }
    void put(const std::string& bytes) {
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void closeWriter() {
        if (ends[1] >= 0) close(ends[1]);
        ends[1] = -1;
    }
};

TEST(Keyboard, FromAPipeEveryByteIsOneKeyAndNothingWaitsWhenNoneIsThere) {
    Pipe keys;
    Keyboard keyboard(keys.ends[0]);
    EXPECT_FALSE(keyboard.keyWaiting()) << "an empty open pipe has no key and does not block";

    keys.put(std::string("a\x1b[A\0", 5));
    EXPECT_TRUE(keyboard.keyWaiting());
    EXPECT_TRUE(keyboard.keyWaiting()) << "asking twice takes nothing";
    EXPECT_EQ(keyboard.readKey(), 'a');
    EXPECT_EQ(keyboard.readKey(), 27) << "no escape sequences outside a terminal";
    EXPECT_EQ(keyboard.readKey(), '[');
    EXPECT_EQ(keyboard.readKey(), 'A');
    EXPECT_TRUE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), 0);

    keys.closeWriter();
    EXPECT_FALSE(keyboard.keyWaiting()) << "at the end of the input no key is waiting";
    EXPECT_EQ(keyboard.readKey(), ConsolePort::kNoMoreKeys);
    EXPECT_EQ(keyboard.readKey(), ConsolePort::kNoMoreKeys);
}

TEST(Keyboard, AReadWaitsForTheNextKey) {
    Pipe keys;
    Keyboard keyboard(keys.ends[0]);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        usleep(100 * 1000);
        (void)!write(keys.ends[1], "y", 1);
        _exit(0);
    }
    EXPECT_EQ(keyboard.readKey(), 'y');
    waitpid(child, nullptr, 0);
}

TEST(Keyboard, FromAFileTheKeysEndWithIt) {
    TempFolder folder;
    folder.write("keys", {'n', 27});
    int fd = open((folder / "keys").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    Keyboard keyboard(fd);
    EXPECT_TRUE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), 'n');
    EXPECT_EQ(keyboard.readKey(), 27);
    EXPECT_FALSE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), ConsolePort::kNoMoreKeys);
    close(fd);
}

} // namespace
