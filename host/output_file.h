// Where a command writes a file: safely, and without destroying what the path names.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace orbivox::host {

// A file as the file system knows it, whatever the path: two paths hold the same file when their
// identities match (also through symbolic links and hard links).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool regular = false;
    bool characterDevice = false;
    friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
        return a.device == b.device && a.inode == b.inode;
    }
};

// The file that path names, links followed; none when nothing is there.
std::optional<FileIdentity> identityOf(const std::string& path);

// Whether two outputs would land in the same file: the same existing file, or the same new name in
// the same folder (links followed).
bool sameOutputTarget(const std::string& a, const std::string& b);

// An output file. A regular file (or a name where nothing is yet) is written into a temporary file
// beside it, which takes its place only on commit; a symbolic link is followed and its target
// replaced. A FIFO or a character device (the null device) is written in order, in place. Folders,
// terminals, sockets and block devices are refused.
class OutputFile {
public:
    static std::unique_ptr<OutputFile> create(const std::string& path, std::string& error);
    ~OutputFile(); // uncommitted: removes the temporary file
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& path() const { return path_; }
    // Written in place, in order (a FIFO or a device): a failure cannot take back what was written.
    bool inPlace() const { return temporaryPath_.empty(); }

    bool write(const void* data, size_t bytes, std::string& error);
    // Closes the file; a temporary file then replaces the target.
    bool commit(std::string& error);

private:
    OutputFile() = default;
    bool fail(std::string& error, const std::string& what, int code);
    void discard();

    int fd_ = -1;
    std::string path_;          // as given
    std::string targetPath_;    // links followed
    std::string temporaryPath_; // empty when written in place
};

// Writes bytes as a whole file through OutputFile.
bool writeWholeFile(const std::string& path, const void* data, size_t bytes, std::string& error);

// For writers that only take a path (picture libraries): writer fills a file in a private
// temporary folder, whose bytes then reach path through OutputFile.
bool writeThroughPrivateFile(const std::string& path, const std::function<bool(const std::string&)>& writer,
                             std::string& error);

} // namespace orbivox::host
