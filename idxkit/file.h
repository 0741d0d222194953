// Files and file names of the index library.
//
// Names use "/" as the directory separator and keep the case in which they
// are given. An extension is looked for in the last component of a name
// only: a dot in a directory name is not an extension.
#pragma once

#include <tarvello/idxkit/idxkit_export.h>
#include <tarvello/idxkit/results.h>
#include <tarvello/idxkit/str.h>

namespace idxkit_detail {
class FileJournal;
}  // namespace idxkit_detail

namespace idxkit {
// Whether index files opened from now on keep a rollback journal (see
// File::set_journal); the default is on, and the environment variable
// IDXKIT_JOURNAL=off (or 0) makes it off for a whole program.
IDXKIT_EXPORT bool journal_default();
IDXKIT_EXPORT void set_journal_default(bool on);
}  // namespace idxkit

// A file name: a growing string with the path operations the index code
// needs. Every operation that changes the name ends with null_ensure(), so
// ptr() is always a null-terminated name.
class IDXKIT_EXPORT FileName : public DBString {
public:
    FileName() = default;
    FileName(const char* text) { assign(text); }

    using Str::assign;
    // The name becomes a copy of text (null text: empty); -1 when the copy
    // failed, else the result of null_ensure().
    int assign(const char* text);

    // Gives the name the extension ext (one leading dot of ext is skipped):
    // replace = 0 only when the last component has none (a default
    // extension), replace != 0 always (a forced one). 0, or -1 when the
    // name cannot grow.
    int extension(const char* ext, int replace);
    // Puts the directory dir in front of the name with exactly one "/"
    // between them; an empty dir changes nothing. 0, or -1 when the name
    // cannot grow.
    int path(const char* dir);
    // Copies into result the whole name (with_path and with_extension
    // nonzero), or the name without its directory part and/or without its
    // extension; the result is trimmed of trailing blanks. The name itself
    // does not change. Result of the assignment into result.
    int piece(Str& result, int with_path, int with_extension) const;
    // Drops the extension of the last component, if any.
    void remove_extension();

    // For opening an existing file: when no file of exactly this name
    // exists, looks in its directory for one whose last component matches
    // ignoring the case of ASCII letters and, when there is one, takes its
    // name (the first in byte order when several match). 0 when a file of
    // the (possibly new) name exists, -1 otherwise (the name is unchanged).
    int resolve_existing();
};

// Observer of the reads and writes that reach the system (a test seam).
class IDXKIT_EXPORT FileTrace {
public:
    virtual void reached(bool write, long position, unsigned asked, long result) = 0;

protected:
    ~FileTrace() = default;
};

// A file name paired with an open handle. Positions and lengths are byte
// offsets; a negative position makes read and write do nothing and succeed.
//
// Results: 0 success; -1 a failed seek, read, write, close, length change or
// an out-of-memory condition; 70 the file could not be opened; 60 it could
// not be created or renamed.
//
// The size of the file is file_len() and its change set_file_len(); len()
// and set_len() remain those of the name (the inherited string).
//
// Owners call close() when they are done (its result tells whether the
// file was closed and, when asked, deleted); a File destroyed while open is
// closed then. A File cannot be copied.
//
// A write, length change or commit that fails leaves the File failed until
// the next open() or create(): every later write, length change and commit
// answers -1 without reaching the system, and the close answers -1, so
// that no later call reports as done what the failed one did not do.
//
// With the journal on (set_journal), the writes and length changes since
// the last commit() are held in memory, and reads and file_len() see them;
// commit() (and close()) puts them into the file all together or not at
// all, through a journal file NAME-idxjournal beside it; the memory they
// take is about twice the 512-byte units they touch. open() settles a
// journal left by a program that stopped while committing: the file is put
// back as it was before that commit (a file that cannot be put back, such
// as one open for reading only, is not opened: 70).
class IDXKIT_EXPORT File : public FileName {
public:
    // Results of open/create/rename failures.
    static constexpr int open_failed = idxkit::result::kOpenFailed;
    static constexpr int create_failed = idxkit::result::kCreateFailed;

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Clears the remove-on-close flag and opens the existing file of this
    // name for reading and writing (exact name first, then a match ignoring
    // case in its directory, whose name the object then takes). A file that
    // may be read but not written (no write permission, a read-only file
    // system) is opened for reading only: reads work, every write fails
    // with -1, and read_only() tells. A handle that is still open is closed
    // first, without deleting its file. 0, or 70 (handle -1).
    int open();
    // close(), then creates the file of this name for reading and writing,
    // empty (an existing file is truncated). -1 when the close failed, 60
    // when the file cannot be created, else 0.
    int create();
    // Commits what the journal holds, then closes an open handle (handle -1
    // afterwards, also on failure); when that succeeded and the
    // remove-on-close flag is set, clears it and deletes the file. 0; -1
    // when the commit, closing or the deletion failed, or the File was
    // failed (what it held is dropped unwritten). A closed file: nothing, 0.
    int close();
    // Reads exactly buffer.len() bytes from position into buffer.ptr().
    // 0 (also for a negative position, which touches nothing); -1 when fewer
    // bytes came or the file could not be read there.
    int read(long position, Str& buffer);
    // Reads up to *count bytes: the buffer's length is set to *count
    // (lowered to what the buffer can take), then to what came; a read at
    // or past the end succeeds with *count 0. Negative position: 0, nothing
    // touched. -1 on a system error.
    int read(long position, Str& buffer, unsigned* count);
    // Writes buffer.len() bytes at position. 0 (also for a negative
    // position); -1 when not all bytes were written.
    int write(long position, const Str& buffer);
    // The result of a failed sequential read: always -1.
    int read_error();
    // Size of the open file in bytes, -1 on error.
    long file_len();
    // Makes the open file exactly length bytes long. 0, or -1.
    int set_file_len(long length);
    // Byte-range locks are not taken: both always succeed (0).
    int lock(long position, long length);
    int unlock(long position, long length);
    // close(), then deletes the file of this name: -1 when the close
    // failed, 1 when the deletion failed, 0 when the file was deleted.
    int remove();
    // Syncs an open file and close()s it, then renames it to new_name and
    // syncs the directory, so that the file is whole under its new name
    // after a power loss; on success the object takes the new name. The
    // file stays closed. -1 when the sync or close failed or the name cannot
    // be copied, 60 when the system refuses (the old name stays), else 0.
    int rename(const FileName& new_name);
    // Creates a new file TEMPnnnn.TMP in the current directory (nnnn: the
    // time in seconds modulo 10000, next numbers when taken); an existing
    // file is never touched. remove_on_close nonzero: the file is deleted by
    // its close. 0 with the file open; -1 when a close failed; 60 when no
    // free name was found in 100 tries (the file then stays closed).
    int temp(int remove_on_close);

    // The journal of later writes on (see above) or off; turning it off
    // commits what is held first. 0, or -1 from that commit.
    int set_journal(bool on);
    bool journal() const { return journal_on_; }
    // Writes what the journal holds into the file (nothing to do without
    // the journal, or when nothing is held): 0, or -1 (the File is failed).
    int commit();
    // True after a failed write, length change or commit (see above).
    bool failed() const { return failed_; }
    // Makes what was written reach the disk (fsync): 0, or -1.
    int sync();

    // Low-level access for buffered readers and writers: up to count bytes
    // at position. Bytes transferred, or -1 on a system error.
    long read_at(long position, char* buffer, unsigned count);
    long write_at(long position, const char* buffer, unsigned count);

    // The system handle, -1 while closed.
    int handle() const { return handle_; }
    // Nonzero when the next close of an open handle deletes the file.
    int remove_on_close() const { return remove_on_close_; }
    // True while the open handle is for reading only (see open()).
    bool read_only() const { return read_only_; }
    // Reports every read and write that reaches the system (null: none).
    void trace(FileTrace* observer) { trace_ = observer; }

private:
    // Drops what the journal holds, unwritten.
    void drop_journal();

    int handle_ = -1;
    short remove_on_close_ = 0;
    bool read_only_ = false;
    bool journal_on_ = false;
    bool failed_ = false;
    FileTrace* trace_ = nullptr;
    idxkit_detail::FileJournal* journal_ = nullptr;
};

// Syncs the directory that holds the file called name (after a rename or
// a removal in it, so that it stays done after a power loss): 0, or -1.
IDXKIT_EXPORT int sync_directory_of(const char* name);
