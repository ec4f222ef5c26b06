/* A file rewritten whole through a temporary file beside it
 * (tc_file_internal.h). */
#include "tc_file_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tc
{
namespace
{

// How often open() retries after finding that the file it locked is no longer the one at the path.
// When all tries are used up, lock_ is -1 and a KeepOld open fails.
constexpr int kLockTries = 100;

/* Writes all n bytes; false on any failure (a full disk, a file-size limit
 * with SIGXFSZ ignored: EFBIG). */
bool write_all(int fd, const char *s, size_t n)
{
    // write() may take only part of the data: of 10 bytes with 4 taken, the next round writes 6
    // from s + 4. With n at 0 it succeeds without a call.
    while (n > 0) {
        const ssize_t put = ::write(fd, s, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        s += put;
        n -= size_t(put);
    }
    return true;
}

/* The folder part of `path` ("." when it has none) and the name part. */
void split_path(const char *path, char *dir, size_t size, const char **name)
{
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        std::snprintf(dir, size, ".");
        *name = path;
    } else if (slash == path) {
        // A slash at index 0 needs its own case, since the general one below would give an empty
        // folder name.
        std::snprintf(dir, size, "/");
        *name = slash + 1;
    } else {
        std::snprintf(dir, size, "%.*s", int(slash - path), path);
        *name = slash + 1;
    }
}

} // namespace

bool resolve_links(const char *path, char *out, size_t size)
{
    if (std::snprintf(out, size, "%s", path) >= int(size))
        return false;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        // A path that lstat cannot read counts as resolved, so a missing target passes and open()
        // decides from its own stat().
        if (lstat(out, &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char target[PATH_MAX];
        const ssize_t n = readlink(out, target, sizeof target - 1);
        if (n < 0)
            return false;
        // readlink() writes no terminator; the byte held back from its size leaves room for this
        // one.
        target[n] = 0;
        if (target[0] == '/') {
            if (std::snprintf(out, size, "%s", target) >= int(size))
                return false;
            continue;
        }
        /* Relative to the folder holding the link. */
        char *slash = std::strrchr(out, '/');
        // The link's folder is kept with its slash: for "/a/b/link" pointing to "../c", keep is 5
        // and the result is "/a/b/../c".
        const size_t keep = slash != nullptr ? size_t(slash - out + 1) : 0;
        if (keep + size_t(n) + 1 > size)
            return false;
        std::memmove(out + keep, target, size_t(n) + 1);
    }
    return false; /* a loop of links */
}

int create_temp(const char *path, char *temp, size_t size)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        if (std::snprintf(temp, size, "%s.tmp-%ld-%d", path, long(getpid()), attempt) >= int(size))
            break;
        const int fd = ::open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        // Only a name already taken is worth another number; other errors end the loop.
        if (errno != EEXIST)
            break;
    }
    // An empty name tells discard() that there is nothing to unlink.
    if (size > 0)
        temp[0] = 0;
    return -1;
}

void remove_stale_temps(const char *target)
{
    char dir[PATH_MAX];
    const char *name = nullptr;
    split_path(target, dir, sizeof dir, &name);
    const size_t name_len = std::strlen(name);
    DIR *d = opendir(dir);
    if (d == nullptr)
        return;
    while (const dirent *e = readdir(d)) {
        const char *n = e->d_name;
        if (std::strncmp(n, name, name_len) != 0 || std::strncmp(n + name_len, ".tmp-", 5) != 0)
            continue;
        char *end = nullptr;
        const long pid = std::strtol(n + name_len + 5, &end, 10);
        // This process's own files are skipped, as another FileReplacement in it may still be
        // writing one.
        if (pid <= 0 || end == n + name_len + 5 || *end != '-' || pid == long(getpid()))
            continue;
        char *num_end = nullptr;
        std::strtol(end + 1, &num_end, 10);
        if (num_end == end + 1 || *num_end != '\0')
            continue;
        // Signal 0 sends nothing and only asks whether the process exists; any error but ESRCH
        // leaves that open, so the file stays.
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue; /* still running (or not ours to ask): it may be writing */
        unlinkat(dirfd(d), n, 0);
    }
    closedir(d);
}

bool FileReplacement::open(const char *path, Start start)
{
    auto fail = [this] {
        discard();
        ok_ = false;
        return false;
    };
    discard();
    ok_ = true;
    old_size_ = 0;
    old_last_ = '\n';
    pending_ = 0;
    if (!resolve_links(path, final_, sizeof final_))
        return fail();

    struct stat st {
    };
    bool exists = false;
    /* A target that is there is locked and read for an append, and must be
     * a writable regular file. Should another program replace it while this
     * one waits for the lock, the new file is the one locked. */
    for (int tries = 0; tries < kLockTries; tries++) {
        exists = stat(final_, &st) == 0;
        if (!exists) {
            if (errno != ENOENT)
                return fail();
            break;
        }
        if (!S_ISREG(st.st_mode))
            return fail();
        if (start == Start::Empty)
            break; /* replaced whatever its permissions, as a new file */
        if (access(final_, W_OK) != 0)
            return fail();
        // O_NONBLOCK keeps this from hanging should the path have become a FIFO since the stat()
        // above.
        lock_ = ::open(final_, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat locked;
        if (lock_ < 0 || flock(lock_, LOCK_EX) != 0 || fstat(lock_, &locked) != 0)
            return fail();
        struct stat now;
        // publish() in another process renames a new file over the path, leaving this lock on the
        // old inode. Appending to that old content would lose the other writer's lines, so device
        // and inode must match.
        if (stat(final_, &now) == 0 && now.st_dev == locked.st_dev && now.st_ino == locked.st_ino) {
            st = locked;
            break;
        }
        ::close(lock_);
        lock_ = -1;
    }
    if (exists && start == Start::KeepOld && lock_ < 0)
        return fail();

    remove_stale_temps(final_);
    fd_ = create_temp(final_, temp_, sizeof temp_);
    if (fd_ < 0)
        return fail();
    // create_temp() made the file with the default mode; without this the rename would change the
    // target's permissions.
    if (exists)
        (void)fchmod(fd_, st.st_mode & 07777);
    if (lock_ >= 0 && !copy_old(lock_))
        return fail();
    return true;
}

bool FileReplacement::open_in_place(int fd)
{
    discard();
    ok_ = true;
    pending_ = 0;
    fd_ = fd;
    // On a non-blocking descriptor a full device gives EAGAIN, which write_all() treats as
    // failure.
    if (fd < 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        ok_ = false;
    return ok_;
}

bool FileReplacement::copy_old(int from)
{
    for (off_t at = 0;;) {
        const ssize_t got = pread(from, buf_, sizeof buf_, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!write_all(fd_, buf_, size_t(got)))
            return false;
        old_last_ = buf_[got - 1];
        at += got;
        old_size_ = at;
    }
    return true;
}

void FileReplacement::put(const char *s, size_t n)
{
    if (!ok_ || fd_ < 0)
        return;
    // With 65000 bytes pending and 1000 more, 66000 exceeds the 65536 of buf_, so the old bytes go
    // out first. That also keeps the order when a large block bypasses the buffer below.
    if (pending_ + n > sizeof buf_ && !flush())
        return;
    if (n >= sizeof buf_) {
        ok_ = write_all(fd_, s, n);
        return;
    }
    std::memcpy(buf_ + pending_, s, n);
    pending_ += n;
}

bool FileReplacement::flush()
{
    // After a failure ok_ stays false and later data is dropped, until the next open() or
    // open_in_place().
    ok_ = ok_ && write_all(fd_, buf_, pending_);
    pending_ = 0;
    return ok_;
}

bool FileReplacement::prepare()
{
    if (fd_ < 0)
        return false;
    const bool replacing = temp_[0] != 0;
    // The data must reach the disk before publish() renames, or a crash could leave the new name
    // on incomplete content. An empty temp_ means writing in place, without fsync.
    bool ok = flush() && (!replacing || fsync(fd_) == 0);
    // close() comes first in the expression so that it runs even after a failed flush.
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
    if (!ok)
        discard();
    prepared_ = ok;
    return ok;
}

bool FileReplacement::publish()
{
    const bool ok = prepared_ && (temp_[0] == 0 || std::rename(temp_, final_) == 0);
    // The temporary name is gone after the rename, so discard() must not unlink it. The lock is
    // released only there, so a waiting writer finds the new file.
    if (ok)
        temp_[0] = 0;
    discard();
    return ok;
}

void FileReplacement::discard()
{
    // Each resource is reset once released, so repeated calls, including the destructor's, do
    // nothing more.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (temp_[0] != 0)
        unlink(temp_);
    temp_[0] = 0;
    if (lock_ >= 0)
        ::close(lock_); /* releases the lock */
    lock_ = -1;
    pending_ = 0;
    prepared_ = false;
}

} // namespace tc
