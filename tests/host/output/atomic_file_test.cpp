/*
 * Checks that AtomicFile changes the target only on commit, raises one InputError for a missing
 * folder, writes through symbolic links and leaves the links in place, and writes to devices and
 * pipes directly. Each test works in its own temporary folder, which SetUp creates and TearDown
 * removes with everything in it. Because the folder starts empty, counting its entries shows
 * whether a stray temporary file was left behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "host/common/errors.hpp"
#include "host/output/atomic_file.hpp"

namespace retrace::host {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep the folder apart from other runs of the
        // binary and from other tests in the same run.
        dir_ = fs::temp_directory_path() / ("atomic-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // write takes a span of bytes, so the string's characters are viewed as uint8_t without
    // copying them.
    static void put(AtomicFile& f, std::string_view s) {
        f.write({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    }
    fs::path dir_;
};

TEST_F(AtomicFileTest, AnUnfinishedWriteLeavesTheOldFileAndNoTemporary) {
    const fs::path target = dir_ / "out.bin";
    // The temporary stream writes "old" and closes at the end of this statement, so the target
    // exists before AtomicFile opens it.
    std::ofstream(target) << "old";
    {
        AtomicFile f(target);
        put(f, "new but unfinished");
    }
    EXPECT_EQ(read(target), "old");
    // Only the target may be present: a temporary file left by the uncommitted AtomicFile would
    // make the count 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    {
        AtomicFile f(target);
        put(f, "new");
        f.commit();
    }
    EXPECT_EQ(read(target), "new");
}

TEST_F(AtomicFileTest, AMissingFolderIsOneClearError) {
    try {
        // The constructor itself must throw, because none of the folders exist; FAIL is reached
        // only if it does not.
        AtomicFile f(dir_ / "no" / "such" / "out.bin");
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("out.bin: cannot create"), std::string::npos) << e.what();
    }
}

TEST_F(AtomicFileTest, ALinkIsFollowedAndKept) {
    const fs::path real = dir_ / "real.bin";
    const fs::path link = dir_ / "link.bin";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    AtomicFile f(link);
    put(f, "through the link");
    f.commit();
    // After commit, link.bin must still be a link, so the content went into real.bin rather than
    // replacing the link with a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "through the link");
}

TEST_F(AtomicFileTest, AChainOfRelativeLinksIsFollowedFromEachLinksFolder) {
    // a/out -> ../b/next, b/next -> made.bin (relative to b): the file made is b/made.bin.
    fs::create_directories(dir_ / "a");
    fs::create_directories(dir_ / "b");
    // A relative link target is resolved from the folder that holds the link, so "../b/next" from
    // a/ points to b/next.
    fs::create_symlink("../b/next", dir_ / "a" / "out");
    fs::create_symlink("made.bin", dir_ / "b" / "next");
    AtomicFile f(dir_ / "a" / "out");
    put(f, "at the end of the chain");
    f.commit();
    EXPECT_EQ(read(dir_ / "b" / "made.bin"), "at the end of the chain");
    EXPECT_TRUE(fs::is_symlink(dir_ / "a" / "out"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "b" / "next"));
}

TEST_F(AtomicFileTest, ADeviceOrPipeIsWrittenInPlaceNotReplaced) {
    {
        AtomicFile f("/dev/null");
        put(f, "discarded");
        f.commit();
    }
    // /dev/null must still be a character device afterwards, not a regular file put in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ifstream reader;
    // The reader runs on its own thread so that the two ends of the FIFO can meet while this
    // thread writes. It reads until end of stream, which comes when the writer closes.
    std::thread drain([&] {
        reader.open(fifo, std::ios::binary);
        std::string all{std::istreambuf_iterator<char>(reader), {}};
        EXPECT_EQ(all, "piped");
    });
    {
        AtomicFile f(fifo);
        put(f, "piped");
        f.commit();
    }
    // The thread is joined before the checks below, so its own EXPECT_EQ has already run.
    drain.join();
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace
}  // namespace retrace::host
