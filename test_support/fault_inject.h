// Failing the N-th write-side call of a process, for the tests that prove
// that nothing acknowledged is lost when a write, a sync or a rename fails
// or the disk is full.
//
// The library libtarvello_fault_inject.so (CMake target fault_inject) takes
// the place of the C library's write-side calls:
//
//     write  pwrite  pwrite64  ftruncate  ftruncate64  fallocate
//     posix_fallocate  fsync  fdatasync  rename  renameat  renameat2
//     open  open64  openat  openat64  creat  creat64 (for writing only:
//     O_WRONLY, O_RDWR, O_CREAT or O_TRUNC)
//
// It counts those calls that concern a regular file (calls on pipes,
// terminals and sockets pass uncounted) and, when armed, makes the N-th
// counted call (1 = the first) fail in one of the modes below. Calls that
// go through stdio (fopen/fwrite) reach the system inside the C library and
// are not seen.
//
// Two ways to use it:
//
// - Preloaded into a program started by a test: LD_PRELOAD=<library> and
//   the environment variables
//       TARVELLO_FAULT_AT=N        the counted call that fails; 0 or unset:
//                                  count only, fail nothing
//       TARVELLO_FAULT_MODE=M      eio (default), enospc, short or kill
//       TARVELLO_FAULT_PATH=TEXT   count only calls on files whose path
//                                  contains TEXT (for rename: either name)
//       TARVELLO_FAULT_REPORT=FILE after every counted call FILE holds one
//                                  line "CALLS FIRED": the number of counted
//                                  calls so far and 1 once the fault fired
//                                  (0 before); the file itself is never
//                                  counted
//   A sweep runs the program once with TARVELLO_FAULT_AT=0 to learn how many
//   calls the operation makes, then once for every N up to that number.
//
// - In the test's own process: link the target fault_inject (its calls
//   then take the place of the C library's for the whole program) and call
//   tarvello_fault_arm() before the operation and tarvello_fault_disarm()
//   after it. Counting starts at 0 with every arm.
//
// Modes:
//   eio     the N-th call fails with EIO and does nothing; later calls work
//           (a transient device error)
//   enospc  the N-th call and every later counted call fail with ENOSPC and
//           do nothing (the disk is full from then on)
//   short   the N-th call, when it is a write of 2 bytes or more, really
//           writes the first half and answers that count; any other call
//           fails with ENOSPC; every later counted call fails with ENOSPC
//   kill    the process sends itself SIGKILL instead of making the N-th
//           call (a crash at exactly that point)
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum tarvello_fault_mode {
    TARVELLO_FAULT_EIO = 1,
    TARVELLO_FAULT_ENOSPC = 2,
    TARVELLO_FAULT_SHORT = 3,
    TARVELLO_FAULT_KILL = 4,
};

// Starts counting from 0; the at-th counted call (at >= 1) fails as mode
// says; at = 0 counts only. path_part (null or empty: every file) limits
// the counting to files whose path contains it. Replaces any earlier arming,
// also one made through the environment.
void tarvello_fault_arm(long at, int mode, const char* path_part);
// Stops counting and failing: every call works again.
void tarvello_fault_disarm(void);
// Counted calls since the last arm.
long tarvello_fault_calls(void);
// 1 once the armed fault has been applied, else 0.
int tarvello_fault_fired(void);

#ifdef __cplusplus
}  // extern "C"
#endif
