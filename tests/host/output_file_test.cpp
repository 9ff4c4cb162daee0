/*
 * Runs the output writer against real file system objects in a temporary folder made for each
 * test, checking file contents, directory listings, node types and error text. Regular files are
 * expected to go through a temporary file that takes the target's place on commit, while a FIFO is
 * written in place. Tests that inspect the state between steps call create, write and commit in
 * that order; the others use the one-call helper. The last tests cover refused targets and how two
 * names are judged to mean the same file.
 */
#include "output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "file_contents.h"
#include "temp_folder.h"

namespace orbivox::host {
namespace {

namespace fs = std::filesystem;

// Reads a FIFO to its end on a thread of its own, as the program at the other end of a pipe.
class FifoReader {
public:
    explicit FifoReader(const fs::path& path) : thread_([this, path] { text_ = slurp(path); }) {}
    // Joining first makes text_ complete and free to read without a lock. The join returns only
    // after the FIFO reports end of file, so every writing end must be closed by then. Call it
    // once, since a thread cannot be joined twice.
    std::string finish() {
        thread_.join();
        return text_;
    }

private:
    // Declared before thread_ because members are initialized in this order: the thread assigns to
    // text_ as soon as it starts, so the string must already exist.
    std::string text_;
    std::thread thread_;
};

class OutputFileTest : public ::testing::Test {
protected:
    // Sorted names, because directory iteration has no set order. Comparing the whole list also
    // catches a temporary file left behind.
    std::vector<std::string> entries(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    bool write(const fs::path& path, const std::string& text, std::string& error) {
        return writeWholeFile(path.string(), text.data(), text.size(), error);
    }

    // Must stay ahead of folder_, which is initialized from it.
    TempFolder temp_{"orbivox-output-file"};
    const fs::path& folder_ = temp_.path();
};

TEST_F(OutputFileTest, ALinkIsWrittenThroughWithTheTemporaryFileBesideItsTarget) {
    fs::create_directory(folder_ / "links");
    fs::create_directory(folder_ / "files");
    std::ofstream(folder_ / "files" / "take.wav") << "old take";
    // A relative link target is resolved from the link's own folder, so this leads from links to
    // files. Opening chain.wav therefore takes two hops: chain.wav, then links/take.wav, then
    // files/take.wav.
    fs::create_symlink("../files/take.wav", folder_ / "links" / "take.wav");
    fs::create_symlink("take.wav", folder_ / "links" / "chain.wav");

    std::string error;
    auto file = OutputFile::create((folder_ / "links" / "chain.wav").string(), error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_FALSE(file->inPlace());
    ASSERT_TRUE(file->write("new take", 8, error)) << error;
    EXPECT_EQ(entries(folder_ / "files").size(), 2u); // the target and the temporary file
    // Until commit, a reader of the target still sees the complete old content.
    EXPECT_EQ(slurp(folder_ / "files" / "take.wav"), "old take");
    ASSERT_TRUE(file->commit(error)) << error;

    EXPECT_EQ(entries(folder_ / "files"), std::vector<std::string>{"take.wav"});
    EXPECT_EQ(slurp(folder_ / "files" / "take.wav"), "new take");
    EXPECT_TRUE(fs::is_symlink(folder_ / "links" / "take.wav"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "links" / "chain.wav"));

    // A link to nothing yet creates its target.
    fs::create_symlink("../files/later.wav", folder_ / "links" / "later.wav");
    ASSERT_TRUE(write(folder_ / "links" / "later.wav", "later", error)) << error;
    EXPECT_EQ(slurp(folder_ / "files" / "later.wav"), "later");
    EXPECT_TRUE(fs::is_symlink(folder_ / "links" / "later.wav"));
}

TEST_F(OutputFileTest, AReplacedFileKeepsItsPermissionsAndAnAbandonedOneLeavesItAsItWas) {
    const fs::path path = folder_ / "private.wav";
    std::ofstream(path) << "before";
    ::chmod(path.c_str(), 0600);
    std::string error;
    {
        // The inner scope destroys the file without a commit, which has to remove the temporary
        // file and leave the target alone.
        auto file = OutputFile::create(path.string(), error);
        ASSERT_NE(file, nullptr) << error;
        ASSERT_TRUE(file->write("half", 4, error));
    }
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"private.wav"});
    EXPECT_EQ(slurp(path), "before");
    ASSERT_TRUE(write(path, "after", error)) << error;
    EXPECT_EQ(slurp(path), "after");
    // The new content arrives in a different file, so the 0600 mode survives only if it is carried
    // over from the old one.
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // A file that may not be written is not replaced either (root may write anything).
    ::chmod(path.c_str(), 0400);
    if (::geteuid() != 0) {
        // Renaming over a file needs write permission on the folder, not on the file, so a
        // replacement could succeed here unless the target's own mode is checked as well.
        EXPECT_FALSE(write(path, "again", error));
        EXPECT_NE(error.find("private.wav: cannot write: Permission denied"), std::string::npos) << error;
        EXPECT_EQ(slurp(path), "after");
    }
}

TEST_F(OutputFileTest, AFifoIsWrittenInPlaceInOrder) {
    const fs::path fifo = folder_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    // The numbers and their newlines come to 108,890 bytes, against the 65,536 a Linux pipe holds
    // by default, so the write can finish only while the reader drains it.
    for (int n = 0; n < 20000; ++n) {
        text += std::to_string(n) + "\n"; // more than a pipe holds at once
    }
    // The reader has to be started before create, because opening a FIFO for writing waits for, or
    // fails without, a reader at the other end.
    FifoReader reader(fifo);
    std::string error;
    auto file = OutputFile::create(fifo.string(), error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_TRUE(file->inPlace());
    ASSERT_TRUE(file->write(text.data(), text.size(), error)) << error;
    ASSERT_TRUE(file->commit(error)) << error;
    // The file object is still alive here, so the reader sees the end only if commit has closed
    // the descriptor. Comparing inside EXPECT_TRUE keeps a failure from printing both long
    // strings.
    EXPECT_TRUE(reader.finish() == text);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"pipe"});
}

TEST_F(OutputFileTest, ACharacterDeviceStaysADevice) {
    // A null device of the test's own, so that a writer that replaced it could do no harm.
    const fs::path device = folder_ / "null";
    // Major 1, minor 3 is the null device on Linux. Creating a node takes privileges that ordinary
    // users lack, hence the skip.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot create a device node here";
    }
    // Creating the node is not enough: a folder mounted with nodev lets it exist but refuses to
    // open it.
    const int probe = ::open(device.c_str(), O_WRONLY);
    if (probe < 0) {
        GTEST_SKIP() << "device nodes cannot be opened in this folder";
    }
    ::close(probe);
    std::string error;
    ASSERT_TRUE(write(device, "discarded", error)) << error;
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(entries(folder_), std::vector<std::string>{"null"});
}

TEST_F(OutputFileTest, WhatCannotBeWrittenInOrderIsRefusedWithTheReason) {
    const fs::path socketPath = folder_ / "socket";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for the terminating zero that strcpy adds to the fixed-size array.
    ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding is what creates the socket's entry in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    // The grant and unlock calls must come before the other side can be opened by its path.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string terminalPath = ::ptsname(terminal);

    // Each link names the other, so resolving either one never ends and the system gives up with
    // ELOOP.
    fs::create_symlink("loop-b", folder_ / "loop-a");
    fs::create_symlink("loop-a", folder_ / "loop-b");

    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder_.string(), "is a folder"},
        {(folder_ / ".").string(), "is a folder"},
        {(folder_ / "missing" / "out.wav").string(), "out.wav: cannot create: No such file or directory"},
        {socketPath.string(), "is a socket"},
        {terminalPath, "is a terminal"},
        {(folder_ / "loop-a").string(), "loop-a: cannot write: Too many levels of symbolic links"},
        {"", "the output file name is empty"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(OutputFile::create(c.path, error), nullptr) << c.path;
        // Only a part of the message is matched, so the folder's changing path does not matter.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    }
    EXPECT_TRUE(fs::is_socket(socketPath));
    EXPECT_TRUE(fs::is_character_file(terminalPath));
    // No refused call may leave anything behind, neither a temporary file nor the absent "missing"
    // folder.
    EXPECT_EQ(entries(folder_), (std::vector<std::string>{"loop-a", "loop-b", "socket"}));
    ::close(terminal);
    ::close(sock);
}

TEST_F(OutputFileTest, IdentitiesSeeThroughLinksAndSpellings) {
    const fs::path file = folder_ / "a.wav";
    std::ofstream(file) << "a";
    fs::create_symlink("a.wav", folder_ / "soft.wav");
    fs::create_hard_link(file, folder_ / "hard.wav");
    std::ofstream(folder_ / "b.wav") << "b";
    fs::create_symlink("new.wav", folder_ / "to-new.wav");

    EXPECT_EQ(identityOf((folder_ / "soft.wav").string()), identityOf(file.string()));
    EXPECT_EQ(identityOf((folder_ / "hard.wav").string()), identityOf(file.string()));
    EXPECT_NE(identityOf((folder_ / "b.wav").string()), identityOf(file.string()));
    // A file that does not exist has no identity, so names of files yet to be created need another
    // way to be compared.
    EXPECT_FALSE(identityOf((folder_ / "new.wav").string()));

    // The rows with new.wav cover targets that do not exist yet: "./new.wav" and the dangling link
    // to-new.wav both lead to the same future file, while other.wav and the existing a.wav do not.
    const struct {
        fs::path a, b;
        bool same;
    } cases[] = {
        {file, folder_ / "soft.wav", true},
        {file, folder_ / "." / "hard.wav", true},
        {file, folder_ / "b.wav", false},
        {folder_ / "new.wav", folder_ / "." / "new.wav", true},
        {folder_ / "new.wav", folder_ / "to-new.wav", true},
        {folder_ / "new.wav", folder_ / "other.wav", false},
        {folder_ / "new.wav", file, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameOutputTarget(c.a.string(), c.b.string()), c.same) << c.a << " " << c.b;
    }
}

} // namespace
} // namespace orbivox::host
