// calligo-host NAME: serves the render request in the shared-memory block
// NAME and exits.

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "host/calligo_app.h"

namespace {
calligo::CCalligoApp theApp;

// The heap on huge pages. A request's working memory (the font's tables,
// shaping, layout, outlines, scratch vectors: a few MiB for a common
// request) is touched once, and every first touch of a 4 KiB page faults;
// on a virtual machine each fault traps to the hypervisor as well, and the
// faults cost more than the work done in the pages. So the heap is grown
// once by kHeapStep, kept (never trimmed, nothing in mappings of its own
// below kMmapFrom), and the kernel is asked to back it with 2 MiB pages
// where it can: a handful of faults then serve the whole request. Where it
// cannot, the pages come one by one as before; the process ends after one
// request, so the memory it keeps is of no concern.
void HeapOnHugePages() {
  constexpr size_t kHugePage = size_t{2} << 20;
  constexpr size_t kHeapStep = size_t{32} << 20;
  constexpr size_t kMmapFrom = size_t{64} << 20;
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapFrom)) == 0 ||
      mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kMmapFrom)) == 0 ||
      mallopt(M_TOP_PAD, static_cast<int>(kHeapStep)) == 0) {
    return;
  }
  // Grows the heap by a step; the block, taken from the start of the free
  // top of the heap, is not touched. It is large, so that the heap's
  // bookkeeping behind it touches a page far from the first huge pages: a
  // 2 MiB range with a small page in it stays in small pages. (Through a
  // volatile pointer: a compiler may drop a block that is never used.)
  void* volatile probe = std::malloc(kHeapStep / 2);
  const auto top = reinterpret_cast<uintptr_t>(probe);
  std::free(probe);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  const uintptr_t first = (top + kHugePage - 1) / kHugePage * kHugePage;
  const uintptr_t last = end / kHugePage * kHugePage;
  if (probe == nullptr || first >= last) return;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  // The heap below the first huge page stays in 4 KiB pages: a block that
  // is never used or freed fills it, so that what the request allocates
  // starts in the huge pages.
  constexpr size_t kChunkHeader = 2 * sizeof(size_t);
  if (first - top > 2 * kChunkHeader) {
    void* volatile filler = std::malloc(first - top - 2 * kChunkHeader);
    (void)filler;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // No message loop follows: InitInstance does all the work and returns false.
  HeapOnHugePages();
  theApp.InitInstance(argc, argv);
  const int r = theApp.ExitInstance();
  // The reply is complete and nothing is buffered: the process ends here,
  // without running the libraries' exit handlers and destructors, whose
  // work the kernel's teardown makes moot.
  _exit(r);
}
