// Loads a library whose thread-local block comes from the heap, placed so that the block starts 16
// bytes into a page, then exits through the leak check. The leak checker of these runtimes guesses
// such a block's bounds from the 16 bytes before it; from a heap chunk those are the chunk's
// header, and the stop of the threads at exit crashes on the range they make. The test runs pass
// the option that leaves such blocks to the heap's own scan.
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

enum { kChunk = 32, kPage = 4096, kHeader = 16, kMissed = 3, kMostBetween = 8 };
static void* held[kPage / kChunk + kMostBetween];

// Loads the library, takes small blocks until the chunk `between` past the next one starts a page
// (its block 16 bytes in, past the chunk's header), then makes the thread-local block. Small blocks
// come one after another from the same run of 32-byte chunks; the loader takes a few of its own on
// the way to the block.
static int PlaceBlock(const char* library, int between) {
  void* handle = dlopen(library, RTLD_NOW);
  if (handle == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", library, dlerror());
    return 2;
  }
  long* (*touch)(void) = (long* (*)(void))dlsym(handle, "TouchLateThreadLocal");
  if (touch == NULL) {
    fprintf(stderr, "%s has no TouchLateThreadLocal\n", library);
    return 2;
  }
  int taken = 0;
  do {
    held[taken] = malloc(16);
  } while (((uintptr_t)held[taken++] + (uintptr_t)(between + 1) * kChunk) % kPage != kHeader &&
           taken < kPage / kChunk + kMostBetween);
  long* block = touch();
  if ((uintptr_t)block % kPage != kHeader) _exit(kMissed);
  return block[0] == 1 ? 0 : 2;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <library>\n", argv[0]);
    return 2;
  }
  for (int between = 0; between < kMostBetween; between++) {
    pid_t child = fork();
    if (child < 0) {
      perror("fork");
      return 2;
    }
    // The child that places the block ends through the leak check.
    if (child == 0) exit(PlaceBlock(argv[1], between));
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
      perror("waitpid");
      return 2;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kMissed) continue;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
    fprintf(stderr, "the run with the block 16 bytes into its page ended with status 0x%x: the test "
                    "runs need ASAN_OPTIONS holding intercept_tls_get_addr=0, as ./test.sh sets\n",
            status);
    return 1;
  }
  fprintf(stderr, "no run placed the block 16 bytes into its page: the probe misses its case\n");
  return 2;
}
