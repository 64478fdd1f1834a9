/* Read-only views of parts of a file.  */

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include "backtrace.h"
#include "internal.h"

// Maps the whole pages covering a byte range of a file and later unmaps them, using the base and
// length that the view carries between the two calls.
int
backtrace_get_view (struct backtrace_state *, int descriptor, off_t offset,
		    uint64_t size, backtrace_error_callback error_callback,
		    void *data, struct backtrace_view *view)
{
  size_t pagesize = getpagesize ();
  // The second test keeps the subtraction in the third from wrapping; together they leave room for
  // the in-page offset and the rounding below.
  if (offset < 0
      || size > (uint64_t) ((size_t) -1 - 2 * pagesize)
      || (uint64_t) offset > (uint64_t) ((size_t) -1) - size - 2 * pagesize)
    {
      error_callback (data, "mmap", EOVERFLOW);
      return 0;
    }

  // mmap needs a page-aligned file offset. With 4096-byte pages, offset 5000 and size 100 give
  // pageoff 4096, inpage 904 and len 1004, rounded to 4096.
  off_t pageoff = offset - (offset % (off_t) pagesize);
  size_t inpage = (size_t) (offset - pageoff);
  size_t len = inpage + (size_t) size;
  len = (len + pagesize - 1) & ~(pagesize - 1);
  // An empty range at a page boundary gives 0, which mmap rejects.
  if (len == 0)
    len = pagesize;

  void *map = mmap (nullptr, len, PROT_READ, MAP_PRIVATE, descriptor, pageoff);
  if (map == MAP_FAILED)
    {
      error_callback (data, "mmap", errno);
      return 0;
    }

  backtrace_note_mapping (map, len, 1);
  view->data = (char *) map + inpage;
  view->base = map;
  view->len = len;
  return 1;
}

void
backtrace_release_view (struct backtrace_state *, struct backtrace_view *view,
			backtrace_error_callback error_callback, void *data)
{
  // Unmapping takes base, not data, which may point inside the first page.
  if (munmap (view->base, view->len) < 0)
    error_callback (data, "munmap", errno);
  else
    backtrace_note_mapping (view->base, view->len, 0);
}
