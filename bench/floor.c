/* The floor of a headless run: only the file work no run of the door can do without, as plain
 * system calls. It reads the limit file, the ledger and the drop file, writes the ledger and the
 * drop file back whole (a temporary file, fsync, rename: what survives a crash is the old file or
 * the new one), and fsyncs the folder once so that both renames are on the disk.
 *   door_floor [LIMIT LEDGER DROPFILE]   (default quotar.sys quotar.dat DOOR.SYS, in the current folder)
 * run_bench.cc runs it beside the door to give the door's run a ratio to this floor. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

/* Reads the whole file into a buffer of its size (from fstat, and grown should it grow meanwhile):
 * a ledger of any size is read whole, as the door reads it. */
static ssize_t ReadWhole(const char* path, char** buffer) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  size_t capacity = fstat(fd, &st) == 0 && st.st_size > 0 ? (size_t)st.st_size + 1 : 4096;
  char* bytes = malloc(capacity);
  ssize_t total = 0, got = 0;
  while (bytes && (got = read(fd, bytes + total, capacity - (size_t)total)) > 0) {
    total += got;
    if ((size_t)total == capacity) {
      char* larger = realloc(bytes, capacity *= 2);
      if (!larger) break;
      bytes = larger;
    }
  }
  close(fd);
  if (!bytes || got < 0 || (size_t)total == capacity) {
    free(bytes);
    return -1;
  }
  *buffer = bytes;
  return total;
}

static int WriteWhole(const char* path, const char* bytes, size_t size) {
  char temporary[4096];
  if (snprintf(temporary, sizeof temporary, "%s.tmp", path) >= (int)sizeof temporary) return -1;
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t put = write(fd, bytes + done, size - done);
    if (put <= 0) break;
    done += (size_t)put;
  }
  int ok = done == size && fsync(fd) == 0;
  if (close(fd) != 0) ok = 0;
  return ok && rename(temporary, path) == 0 ? 0 : -1;
}

int main(int argc, char** argv) {
  const char* limit = argc > 3 ? argv[1] : "quotar.sys";
  const char* ledger = argc > 3 ? argv[2] : "quotar.dat";
  const char* drop = argc > 3 ? argv[3] : "DOOR.SYS";
  char *limitBytes = NULL, *ledgerBytes = NULL, *dropBytes = NULL;
  ssize_t limitSize = ReadWhole(limit, &limitBytes);
  ssize_t ledgerSize = ReadWhole(ledger, &ledgerBytes);
  ssize_t dropSize = ReadWhole(drop, &dropBytes);
  if (limitSize < 0 || ledgerSize < 0 || dropSize < 0) return 2;
  if (WriteWhole(ledger, ledgerBytes, (size_t)ledgerSize) != 0) return 3;
  if (WriteWhole(drop, dropBytes, (size_t)dropSize) != 0) return 3;
  int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0 || fsync(folder) != 0) return 4;
  close(folder);
  return 0;
}
