/*
 * Resolves the path given for an output and writes it so that a failed or abandoned write leaves
 * an existing regular file untouched. OutputFile::create picks one of two routes: a FIFO or
 * character device is opened in place, while a regular file or a new name gets a hidden temporary
 * file beside it. write then fills the descriptor, and commit closes it and, on the second route,
 * renames the temporary file over the target. An empty temporaryPath_ marks the in-place route,
 * and the destructor discards whatever was not committed. The two free functions at the end run
 * this same sequence on a complete block of bytes.
 */
#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orbivox::host {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxLinkHops = 40; // as the kernel's own limit

// The path with every symbolic link at its end followed; empty with errno set on a loop or an error.
std::string followLinks(const std::string& path) {
    fs::path current(path);
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        // A failing lstat ends the walk as well, so a link to a name that does not exist yet
        // yields that name, which create can then make.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current.string();
        }
        std::error_code ec;
        const fs::path link = fs::read_symlink(current, ec);
        if (ec) {
            errno = ec.value();
            return {};
        }
        // A relative link counts from the folder that holds the link: /a/out.wav pointing to
        // ../b/x.wav becomes /a/../b/x.wav.
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    errno = ELOOP;
    return {};
}

fs::path folderOf(const fs::path& path) {
    // A bare name such as out.wav has an empty parent path, which stat would reject.
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

bool namesAFolder(const fs::path& path) {
    // A path ending in a slash has an empty file name, so "new/" is caught here even when nothing
    // exists there.
    const std::string name = path.filename().string();
    return name.empty() || name == "." || name == "..";
}

mode_t currentUmask() {
    // umask can only be read by setting it, so the old mask is put back at once. With a mask of
    // 022, a new file gets 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

const char* kindOf(mode_t mode) {
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a file";
}

} // namespace

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileIdentity{st.st_dev, st.st_ino, S_ISREG(st.st_mode), S_ISCHR(st.st_mode)};
}

bool sameOutputTarget(const std::string& a, const std::string& b) {
    const std::optional<FileIdentity> fileA = identityOf(a);
    const std::optional<FileIdentity> fileB = identityOf(b);
    // If only one of the two exists they cannot be the same file; names are compared only when
    // both are missing.
    if (fileA || fileB) {
        return fileA && fileB && *fileA == *fileB;
    }
    const fs::path targetA = followLinks(a);
    const fs::path targetB = followLinks(b);
    if (targetA.empty() || targetB.empty() || targetA.filename() != targetB.filename()) {
        return false;
    }
    const std::optional<FileIdentity> folderA = identityOf(folderOf(targetA).string());
    // Without the first test, two missing folders would compare equal as two empty optionals.
    return folderA && folderA == identityOf(folderOf(targetB).string());
}

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path, std::string& error) {
    std::unique_ptr<OutputFile> file(new OutputFile());
    // Set before the first check because fail puts path_ into its messages.
    file->path_ = path;
    if (path.empty()) {
        error = "the output file name is empty";
        return nullptr;
    }
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // ENOENT also covers a link whose target is missing; it continues below as a new file.
    if (!exists && errno != ENOENT) {
        file->fail(error, "cannot write", errno);
        return nullptr;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        error = path + ": is a folder";
        return nullptr;
    }
    if (exists && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        // Written where it stands: replacing a FIFO or a device with a file would destroy it.
        file->fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (file->fd_ < 0) {
            file->fail(error, "cannot write", errno);
            return nullptr;
        }
        // The path may name something else by the time it is opened, so the type is checked again
        // on the descriptor itself. Returning early destroys file, which closes it.
        struct stat opened {};
        if (::fstat(file->fd_, &opened) != 0 || !(S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
            error = path + ": changed while it was opened";
            return nullptr;
        }
        if (::isatty(file->fd_)) {
            error = path + ": is a terminal; write the audio to a file or a pipe";
            return nullptr;
        }
        file->targetPath_ = path;
        return file;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        error =
            path + ": is " + kindOf(st.st_mode) + "; orbivox writes only files, FIFOs and character devices";
        return nullptr;
    }

    // A regular file or a new one, at the end of any chain of links: the temporary file goes beside it
    // so that the rename stays within one file system.
    const std::string target = followLinks(path);
    if (target.empty()) {
        file->fail(error, "cannot write", errno);
        return nullptr;
    }
    if (namesAFolder(target)) {
        error = path + ": is a folder";
        return nullptr;
    }
    // As the shell would, a file that may not be written is not replaced either.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        file->fail(error, "cannot write", errno);
        return nullptr;
    }
    const fs::path targetPath(target);
    // For out/a.wav the pattern is out/.a.wav.XXXXXX. mkostemp overwrites the X's in this string,
    // so afterwards it holds the real name.
    std::string pattern =
        (folderOf(targetPath) / ("." + targetPath.filename().string() + ".XXXXXX")).string();
    file->fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (file->fd_ < 0) {
        file->fail(error, "cannot create", errno);
        return nullptr;
    }
    file->targetPath_ = target;
    // Stored only once the file exists, so discard never unlinks a name that was not created here.
    file->temporaryPath_ = pattern;
    // A replaced file keeps its permissions; a new one gets what the umask leaves.
    ::fchmod(file->fd_, exists ? (st.st_mode & 07777) : (0666 & ~currentUmask()));
    return file;
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::fail(std::string& error, const std::string& what, int code) {
    error = path_ + ": " + what + ": " + (code == EINTR ? "interrupted" : std::strerror(code));
    return false;
}

void OutputFile::discard() {
    // Both members are reset after use, so a second call, such as the destructor's after a failed
    // commit, does nothing.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        temporaryPath_.clear();
    }
}

bool OutputFile::write(const void* data, size_t bytes, std::string& error) {
    if (fd_ < 0) {
        error = path_ + ": already closed";
        return false;
    }
    const char* next = static_cast<const char*>(data);
    while (bytes > 0) {
        // The system may take fewer bytes than offered: if 4096 of 10000 are written, the loop
        // continues with the remaining 5904.
        const ssize_t written = ::write(fd_, next, bytes);
        if (written < 0) {
            // EINTR: an interrupt handler ran; the command stops instead of waiting on.
            return fail(error, "write error", errno);
        }
        next += written;
        bytes -= static_cast<size_t>(written);
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (fd_ < 0) {
        error = path_ + ": already closed";
        return false;
    }
    const int closed = ::close(fd_);
    // Cleared whatever close returned, so that discard cannot close the same descriptor number
    // again.
    fd_ = -1;
    if (closed != 0) {
        // Saved first, since the unlink in discard can change errno.
        const int code = errno;
        discard();
        return fail(error, "write error", code);
    }
    if (inPlace()) {
        return true;
    }
    struct stat st {};
    // Links were already followed in create, so lstat is used: a link found here now is itself a
    // change. If nothing is there, the rename goes ahead.
    if (::lstat(targetPath_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        discard();
        error = path_ + ": changed into something other than a file while it was written; left as it is";
        return false;
    }
    if (std::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0) {
        const int code = errno;
        discard();
        return fail(error, "cannot write", code);
    }
    // The temporary name is gone after the rename. Clearing it keeps the destructor from unlinking
    // it, and also makes inPlace() return true from here on.
    temporaryPath_.clear();
    return true;
}

bool writeWholeFile(const std::string& path, const void* data, size_t bytes, std::string& error) {
    std::unique_ptr<OutputFile> file = OutputFile::create(path, error);
    // A failed write skips commit, and the destructor then removes the temporary file; error holds
    // the message of the step that failed.
    return file && file->write(data, bytes, error) && file->commit(error);
}

bool writeThroughPrivateFile(const std::string& path, const std::function<bool(const std::string&)>& writer,
                             std::string& error) {
    std::error_code ec;
    std::string folder = (fs::temp_directory_path(ec) / "orbivox-XXXXXX").string();
    if (ec || ::mkdtemp(folder.data()) == nullptr) {
        error = "cannot make a temporary folder";
        return false;
    }
    const std::string scratch = folder + "/file";
    bool ok = writer(scratch);
    std::vector<char> bytes;
    if (ok) {
        std::ifstream in(scratch, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ok = !in.bad();
    }
    // Runs whether or not the writer succeeded, and before path is touched; the bytes are already
    // in memory.
    fs::remove_all(folder, ec);
    if (!ok) {
        error = "cannot write";
        return false;
    }
    return writeWholeFile(path, bytes.data(), bytes.size(), error);
}

} // namespace orbivox::host
