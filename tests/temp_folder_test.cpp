// The tests' scratch folders: what is written is read back, and a write that fails says why, so
// that a disk that was full for a moment shows as that and not as a fault of the code under test.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

std::string failureOf(const TempFolder& folder, const std::string& name,
                      const std::vector<uint8_t>& bytes) {
    try {
        folder.write(name, bytes);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(TempFolder, WritesAndReadsBackAndSaysWhyAWriteFails) {
    std::filesystem::path kept;
    {
        TempFolder folder;
        kept = folder.path();
        const std::vector<uint8_t> bytes = {0, 1, 2, 255};
        folder.write("bytes.bin", bytes);
        EXPECT_EQ(folder.read("bytes.bin"), bytes);
        folder.write("bytes.bin", {7});
        EXPECT_EQ(folder.read("bytes.bin"), std::vector<uint8_t>{7})
            << "a file written again is replaced whole";

        // /dev/full takes every write with "no space left", as a full disk does.
        if (std::filesystem::exists("/dev/full")) {
            std::filesystem::create_symlink("/dev/full", folder / "full.bin");
            EXPECT_EQ(failureOf(folder, "full.bin", std::vector<uint8_t>(70000, 1)),
                      "could not write full.bin: No space left on device");
        }
        EXPECT_EQ(failureOf(folder, "missing/x.bin", {1}),
                  "could not write missing/x.bin: No such file or directory");
        EXPECT_THROW(folder.read("nothing.bin"), std::runtime_error);

        // Read back whole past the size of one read, to the last byte; a folder is no file.
        std::vector<uint8_t> many(200003);
        for (std::size_t i = 0; i < many.size(); ++i)
            many[i] = static_cast<uint8_t>(i * 7 + i / 251);
        folder.write("many.bin", many);
        EXPECT_EQ(folder.read("many.bin"), many);
        std::filesystem::create_directory(folder / "sub");
        try {
            folder.read("sub");
            ADD_FAILURE() << "a folder was read as a file";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "could not read sub: Is a directory");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(kept)) << "the folder is removed at the end";
}

} // namespace
