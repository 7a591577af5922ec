// The output module on its own: what an interruption or a failure leaves, and how outputs that
// belong together are put in place. What users meet through the tools is in the tool tests.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "outputs/output_file.h"
#include "tests/tools/support/tool_chain.h"

namespace {

using outputs::commitTogether;
using outputs::OutputError;
using outputs::OutputFile;
using outputs::OutputRoute;
using outputs::TemporaryKind;

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};
const std::vector<uint8_t> kNew = {'n', 'e', 'w', '!'};

struct Kind {
    const char* name;
    TemporaryKind temporary;
};
const Kind kKinds[] = {{"unnamed temporary", TemporaryKind::Unnamed},
                       {"named temporary", TemporaryKind::Named}};

std::optional<OutputFile> openOutput(const std::filesystem::path& name, TemporaryKind temporary) {
    auto output = OutputFile::open(name, {}, temporary);
    if (!output) {
        ADD_FAILURE() << output.error().reason;
        return std::nullopt;
    }
    return std::move(*output);
}

TEST(OutputFile, ReplacesOnlyWhenCommittedAndKeepsTheMode) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        folder.write("out.bin", kOld);
        std::filesystem::permissions(folder / "out.bin", std::filesystem::perms(0640));
        {
            // Written and finished, but dropped before its commit: the old file stays alone.
            auto dropped = openOutput(folder / "out.bin", kind.temporary);
            ASSERT_TRUE(dropped);
            ASSERT_TRUE(dropped->write(kNew));
            ASSERT_TRUE(dropped->finish());
            EXPECT_EQ(folder.read("out.bin"), kOld);
        }
        EXPECT_EQ(folderContents(folder), std::vector<std::string>{"out.bin"});
        auto output = openOutput(folder / "out.bin", kind.temporary);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->route(), OutputRoute::Replace);
        ASSERT_TRUE(output->write(kNew));
        auto placed = output->commit();
        ASSERT_TRUE(placed) << placed.error().reason;
        EXPECT_EQ(folder.read("out.bin"), kNew);
        EXPECT_EQ(folderContents(folder), std::vector<std::string>{"out.bin"});
        EXPECT_EQ(std::filesystem::status(folder / "out.bin").permissions(),
                  std::filesystem::perms(0640));
    }
}

// A new file gets the permissions that the umask leaves, as one made by the shell would.
TEST(OutputFile, ANewFileFollowsTheUmask) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        TempFolder folder;
        mode_t previous = umask(027);
        auto output = openOutput(folder / "new.bin", kind.temporary);
        umask(previous);
        ASSERT_TRUE(output);
        ASSERT_TRUE(output->write(kNew));
        ASSERT_TRUE(output->commit());
        EXPECT_EQ(std::filesystem::status(folder / "new.bin").permissions(),
                  std::filesystem::perms(0640));
    }
}

// A signal that ends the process in the middle of the writing (a key, a kill, a terminal that
// closed, a pipe whose reader went away) leaves the folder as it was: no temporary file, the
// old file whole.
TEST(OutputFile, AnInterruptedWriteLeavesNothingBehind) {
    for (const Kind& kind : kKinds) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
            SCOPED_TRACE(std::string(kind.name) + ", signal " + std::to_string(signal));
            TempFolder folder;
            folder.write("out.bin", kOld);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                auto output = OutputFile::open((folder / "out.bin").string(), {}, kind.temporary);
                if (!output || !output->write(std::vector<uint8_t>(200000, 7))) _exit(2);
                // No core file for SIGQUIT in the test's folder.
                const struct rlimit noCore { 0, 0 };
                setrlimit(RLIMIT_CORE, &noCore);
                int pipeEnds[2];
                if (signal == SIGPIPE && pipe(pipeEnds) == 0) {
                    // As `| head` does it: the reader is gone, and the write raises the signal.
                    close(pipeEnds[0]);
                    if (::write(pipeEnds[1], "x", 1) < 0) _exit(4);
                } else {
                    raise(signal);
                }
                _exit(3); // the signal should have ended the process
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), signal);
            EXPECT_EQ(folderContents(folder), std::vector<std::string>{"out.bin"});
            EXPECT_EQ(folder.read("out.bin"), kOld);
        }
    }
}

// Two outputs that belong together: when one of them cannot be put in place (its folder went
// away while it was written), the other is not put in place either.
TEST(OutputFile, OutputsCommittedTogetherAppearTogetherOrNotAtAll) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "kept");
    std::filesystem::create_directory(folder / "gone");
    folder.write("kept/first.bin", kOld);
    auto first = openOutput(folder / "kept" / "first.bin", TemporaryKind::Unnamed);
    auto second = openOutput(folder / "gone" / "second.bin", TemporaryKind::Unnamed);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->write(kNew) && second->write(kNew));
    std::filesystem::remove(folder / "gone");
    std::vector<OutputFile*> both{&*first, &*second};
    auto placed = commitTogether(both);
    ASSERT_FALSE(placed);
    EXPECT_EQ(placed.error().name, (folder / "gone" / "second.bin").string());
    EXPECT_EQ(placed.error().kind, OutputError::Kind::CannotPlace);
    EXPECT_TRUE(second->error());
    EXPECT_FALSE(first->error());
    first.reset();
    second.reset();
    EXPECT_EQ(folder.read("kept/first.bin"), kOld);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "kept"), {}), 1);
}

// The second of two outputs cannot take its name (a folder was made there while they were
// written) after the first has replaced its file: the first is taken back, and the file it
// replaced is there again, whole; nothing else is left in the folder.
TEST(OutputFile, AFailedCommitTakesBackWhatItHadPutInPlace) {
    for (const Kind& kind : kKinds) {
        for (bool firstIsNew : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) +
                         (firstIsNew ? ", a new first file" : ", a first file replaced"));
            TempFolder folder;
            if (!firstIsNew) folder.write("first.bin", kOld);
            auto first = openOutput(folder / "first.bin", kind.temporary);
            auto second = openOutput(folder / "second.bin", kind.temporary);
            ASSERT_TRUE(first && second);
            ASSERT_TRUE(first->write(kNew) && second->write(kNew));
            std::filesystem::create_directory(folder / "second.bin");
            folder.write("second.bin/inside", kOld);
            std::vector<OutputFile*> both{&*first, &*second};
            auto placed = commitTogether(both);
            ASSERT_FALSE(placed);
            // The error names the output that could not be placed, not the one taken back.
            EXPECT_EQ(placed.error().name, (folder / "second.bin").string());
            EXPECT_EQ(placed.error().kind, OutputError::Kind::CannotPlace);
            EXPECT_EQ(placed.error().reason, std::strerror(EISDIR));
            EXPECT_TRUE(second->error());
            EXPECT_EQ(second->error().reason, std::strerror(EISDIR));
            first.reset();
            second.reset();
            std::vector<std::string> expected{"second.bin"};
            if (!firstIsNew) expected.insert(expected.begin(), "first.bin");
            EXPECT_EQ(folderContents(folder), expected);
            if (!firstIsNew) {
                EXPECT_EQ(folder.read("first.bin"), kOld);
            }
            EXPECT_EQ(folder.read("second.bin/inside"), kOld);
        }
    }
}

} // namespace

// A user without root's privileges replaces an output through an unnamed temporary all the same:
// linked by its descriptor where the kernel lets any user do so, through /proc's link to it where
// that takes a privilege. As root the test runs that part as the user "nobody" in a process of
// its own.
TEST(OutputFile, AnUnprivilegedUserLinksTheUnnamedFileIntoPlace) {
    TempFolder folder;
    std::filesystem::path target = folder / "mine" / "out.bin";
    std::filesystem::create_directory(folder / "mine");
    folder.write("mine/out.bin", kOld);
    constexpr uid_t kNobody = 65534;
    bool root = geteuid() == 0;
    if (root) {
        std::filesystem::permissions(folder.path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        ASSERT_EQ(chown((folder / "mine").c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
        auto output = OutputFile::open(target, {}, TemporaryKind::Unnamed);
        bool done = output && output->route() == OutputRoute::Replace && output->write(kNew) &&
                    output->commit();
        if (!done)
            std::fprintf(stderr, "%s\n",
                         output ? output->error().reason.c_str() : output.error().reason.c_str());
        _exit(done ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(folder.read("mine/out.bin"), kNew);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "mine"), {}),
              1); // nothing left beside it
}
