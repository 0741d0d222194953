// The rollback journal of an index file: the changes between two commits
// reach the file all together or not at all.
//
// While a change is under way its writes stay in memory, in 512-byte units
// laid over the file, and reads see them there; the file itself is not
// touched. commit() then
//   1. writes the old image of every unit about to be overwritten (and of
//      what a shortening cuts off) to the journal file NAME-idxjournal
//      beside the file, with the file's old length, ended by a checksum;
//      syncs the journal and its directory;
//   2. writes the units and the new length into the file and syncs it;
//   3. removes the journal and syncs the directory.
// A whole journal beside a file therefore always belongs to a change that
// did not finish (a crash in step 2, or a failure there whose old images
// could not be put back at once): recover() puts the old images back when
// the file is opened again. A journal that is incomplete (a crash in step
// 1) never had the file written after it and is removed.
//
// While a program writes or reads a journal it holds the journal's flock:
// an open that meets the journal of a program still committing waits for
// it instead of taking back a change in progress.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

class File;

namespace idxkit_detail {

class FileJournal {
public:
    static constexpr unsigned kUnit = 512;

    explicit FileJournal(File& file) : file_(file) {}
    FileJournal(const FileJournal&) = delete;
    FileJournal& operator=(const FileJournal&) = delete;

    // True while writes since the last commit are held in memory.
    bool active() const { return active_; }
    // Lays count bytes over the file at position (starting a change when
    // none is under way): count, or -1 when the file's old bytes cannot be
    // read or memory is short.
    long write(long position, const char* buffer, unsigned count);
    // Reads up to count bytes at position as the file would hold them
    // after a commit: the bytes read, or -1.
    long read(long position, char* buffer, unsigned count);
    // The length the file has after a commit.
    long length() const { return size_; }
    // Makes the file length bytes long at the commit: 0, or -1.
    int set_length(long length);
    // Writes the change to the file as described above: 0 (also with no
    // change under way), or -1 when a write, sync or the journal failed;
    // then the file holds either its state before the change (put back at
    // once, or by recover() from the journal left for it) and the change
    // stays held.
    int commit();
    // Forgets the change under way; the file is as before it.
    void discard();

    // The journal's name for the file called name.
    static std::string journal_name(const char* name);
    // Settles a journal left beside the open file handle `fd` called name:
    // puts old images back when its change did not reach the file, removes
    // it. 0 when there was none or it is settled; -1 when it could not be
    // read or the file not written (the file must not be used then).
    static int recover(int fd, const char* name);

private:
    // A unit's bytes as they will be, and as the file held them when the
    // change began (its old image, read once).
    struct Unit {
        unsigned char bytes[kUnit];
        unsigned char old[kUnit];
    };
    int begin();
    Unit* unit_for_write(long unit);
    // The bytes the file holds (before the change) at [position, position
    // + count), zero beyond its old length: 0, or -1.
    int old_bytes(long position, unsigned char* out, unsigned count) const;

    File& file_;
    bool active_ = false;
    long old_size_ = 0;  // the file's length when the change began
    long size_ = 0;      // its length after the commit
    long low_size_ = 0;  // the shortest it was made during the change
    std::unordered_map<long, std::unique_ptr<Unit>> units_;
};

}  // namespace idxkit_detail
