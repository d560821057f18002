// The files a person names: read only when regular files or pipes within
// the limit, refused with the file named otherwise; outputs checked
// without leaving a trace.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "host/common/input_error.h"
#include "host/common/input_file.h"
#include "host/common/output_file.h"
#include "../script_files.h"

namespace vorx {
namespace {

namespace fs = std::filesystem;

TEST(InputFile, ReadsUpToTheLimitAndRefusesPastIt) {
    test::ScratchDir dir;
    // The limit itself is allowed: 8388608 bytes are read whole, and one byte more is refused.
    const std::string atLimit = dir.write("full", std::string(kInputFileLimit, 'x'));
    EXPECT_EQ(readInputFile(atLimit, "key file").size(), kInputFileLimit);
    const std::string over = dir.write("over", std::string(kInputFileLimit + 1, 'x'));
    const std::string empty = dir.write("empty", "");
    EXPECT_EQ(readInputFile(empty, "key file"), "");
    struct Case {
        std::string path, message;
    };
    // Each message starts with the path. A line break in a name is shown as \n, which keeps the
    // message on one line; /dev/null is a character device, so it is refused although it can be
    // opened.
    const Case cases[] = {
        {over, over + ": larger than 8 MiB (8388608 bytes), the most a key file may hold"},
        {dir.file("missing"), dir.file("missing") + ": cannot read it: No such file or directory"},
        {dir.path().string(), dir.path().string() + ": is a folder, not a key file"},
        {"/dev/null", "/dev/null: is neither a regular file nor a pipe, and a key file must be one"},
        {dir.file("a\nb"), dir.file("a\\nb") + ": cannot read it: No such file or directory"},
    };
    for (const Case& c : cases) {
        try {
            readInputFile(c.path, "key file");
            ADD_FAILURE() << "read " << c.path;
        } catch (const InputError& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.line(), 0);
        }
    }
}

TEST(OutputFile, ChecksWithoutLeavingATrace) {
    test::ScratchDir dir;
    const std::string existing = dir.write("old.json", "kept");
    fs::create_directory(dir.file("sub"));
    // An empty optional means that the path can be written. The file need not exist yet, but its
    // folder must, as the "none/x.json" check shows.
    EXPECT_EQ(outputProblem(dir.file("new.json")), std::nullopt);
    EXPECT_EQ(outputProblem(existing), std::nullopt);
    EXPECT_EQ(outputProblem("/dev/null"), std::nullopt);
    EXPECT_EQ(outputProblem(dir.file("sub")), "is a folder");
    EXPECT_EQ(outputProblem(dir.file("none/x.json")), "No such file or directory");
    // The folder is listed after all the checks, so a new.json left behind by a probe would show
    // up here. A set is used because directory_iterator gives entries in no specified order.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"old.json", "sub"}));
    // An existing file must keep its content too: a check that opened it with truncation would
    // leave it empty.
    EXPECT_EQ(test::readWholeFile(existing), "kept");
}

TEST(OutputFile, TheSameFileIsKnownByItsInodeNotItsName) {
    test::ScratchDir dir;
    const std::string a = dir.write("a", "x");
    // A hard link is a second name for the same inode, while a symbolic link has its own and must
    // be followed to reach that of "a".
    fs::create_hard_link(a, dir.file("hard"));
    fs::create_symlink(a, dir.file("soft"));
    EXPECT_TRUE(sameFile(a, dir.file("hard")));
    EXPECT_TRUE(sameFile(a, dir.file("soft")));
    EXPECT_TRUE(sameFile(a, dir.path().string() + "/./a"));
    // Equal content is not enough: "b" also holds "x" but is a file of its own.
    EXPECT_FALSE(sameFile(a, dir.write("b", "x")));
    EXPECT_FALSE(sameFile(a, dir.file("missing")));
    // A missing file has no inode to compare, so it is not even the same as itself.
    EXPECT_FALSE(sameFile(dir.file("missing"), dir.file("missing")));
}

}  // namespace
}  // namespace vorx
