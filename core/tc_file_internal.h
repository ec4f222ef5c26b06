/* Internal: a file rewritten whole, for every writer that must never leave
 * part of a file behind (exercise and readings appends, imports, exports,
 * the damaged-history copy). Not part of the public interface; C++ only.
 *
 * The new content goes to a temporary file "<target>.tmp-<pid>-<n>" beside
 * the target and is renamed over it only when complete and on the disk, so
 * a process killed at any moment leaves the target as it was or as it is
 * meant to be, never cut. A failure removes the temporary file; one left by
 * a killed process is removed by the next replacement of the same target
 * (remove_stale_temps). A link is replaced through its target, so the link
 * stays. */
#ifndef TC_FILE_INTERNAL_H
#define TC_FILE_INTERNAL_H

#include <climits>
#include <cstddef>
#include <sys/types.h>

namespace tc
{

class FileReplacement
{
  public:
    enum class Start {
        Empty,   /* the new content replaces the old */
        KeepOld, /* the target's bytes are copied first: an append */
    };

    FileReplacement() = default;
    ~FileReplacement() { discard(); }
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    /* False when the target is not a regular file (a missing one is made),
     * cannot be read (KeepOld) or written, or no temporary file can be
     * made beside it. KeepOld holds an exclusive lock on the target until
     * commit() or discard(), so two programs appending at once both keep
     * their lines. */
    bool open(const char *path, Start start);
    /* Writes straight to the open file `fd` (a device, which cannot be
     * replaced), taking it over; false when it cannot be made blocking. */
    bool open_in_place(int fd);
    /* The target's size and last byte before this replacement ('\n' for an
     * empty or missing target), known after open(). */
    off_t old_size() const { return old_size_; }
    char old_last_byte() const { return old_last_; }
    /* The final name (a link's target), known after open(). */
    const char *target() const { return final_; }

    void put(const char *s, size_t n);
    /* False once anything failed to reach the temporary file. */
    bool good() const { return ok_; }

    /* Writes out what is buffered, puts it on the disk and renames it over
     * the target (closes it, in place); false when any of it failed (the temporary file is then
     * removed and the target is as it was). */
    bool commit() { return prepare() && publish(); }
    /* commit() in two steps, for two files that change together: prepare()
     * writes out and closes the temporary file (false, with it removed, on
     * any failure); publish() renames it over the target. */
    bool prepare();
    bool publish();
    /* Removes the temporary file; the target stays as it was. */
    void discard();

  private:
    bool flush();
    bool copy_old(int from);

    int fd_ = -1;   /* the temporary file */
    int lock_ = -1; /* the target, locked (KeepOld) */
    bool ok_ = true;
    bool prepared_ = false; /* prepare() succeeded: the temporary file is complete */
    off_t old_size_ = 0;
    char old_last_ = '\n';
    size_t pending_ = 0;
    char final_[PATH_MAX] = "";
    char temp_[PATH_MAX + 32] = "";
    char buf_[1 << 16];
};

/* Removes the temporary files "<target>.tmp-<pid>-<n>" that processes no
 * longer running left beside `target`. */
void remove_stale_temps(const char *target);

/* Follows `path` through links (a missing last target is fine) and writes
 * the file it names into out; false for a loop of links or a name too long. */
bool resolve_links(const char *path, char *out, size_t size);

/* Makes a new file "<path>.tmp-<pid>-<n>" (mode 0666 less the umask, O_EXCL)
 * and writes its name into temp; -1 when none can be made. */
int create_temp(const char *path, char *temp, size_t size);

} // namespace tc

#endif
