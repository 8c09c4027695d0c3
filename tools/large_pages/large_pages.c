/* Large pages for the compiler's memory: a library preloaded into the
 * compiler (tools/setup.sh puts it in the compiler launcher where the
 * system gives large pages to memory that asks for them). GCC takes its
 * working memory in anonymous maps of 2 MiB and more; each 4 KiB page of
 * them is a page fault at first touch, and in a virtual machine a fault
 * costs tens of microseconds: a large test file's compile took 213,000 of
 * them. Marked for large pages (MADV_HUGEPAGE), the same memory takes a
 * few thousand, and the compile about a sixth less time. The map itself is
 * unchanged: the advice is only a hint, and a system without large pages
 * ignores it. */
#define _GNU_SOURCE
#include <stddef.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

/* Maps of at least one large page are worth the advice. */
enum { kLargePage = 2 << 20 };

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  void* p = (void*)syscall(SYS_mmap, addr, length, prot, flags, fd, offset);
  if (p != MAP_FAILED && (flags & MAP_ANONYMOUS) && length >= (size_t)kLargePage) {
    madvise(p, length, MADV_HUGEPAGE);
  }
  return p;
}

/* The same call under its large-file name (one function on 64-bit systems). */
void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off_t offset)
    __attribute__((alias("mmap")));
