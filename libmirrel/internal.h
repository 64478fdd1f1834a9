/* Internal interfaces of the backtrace library: the state record, the
   allocator, file views, the sort and the entry points of the ELF and
   DWARF readers.  */

#ifndef QEL_BACKTRACE_INTERNAL_H
#define QEL_BACKTRACE_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "backtrace.h"

/* Atomic helpers for the threaded mode.  */
#define backtrace_atomic_load_pointer(p) __atomic_load_n ((p), __ATOMIC_ACQUIRE)
#define backtrace_atomic_load_int(p) __atomic_load_n ((p), __ATOMIC_ACQUIRE)
#define backtrace_atomic_store_pointer(p, v) \
  __atomic_store_n ((p), (v), __ATOMIC_RELEASE)
#define backtrace_atomic_store_size_t(p, v) \
  __atomic_store_n ((p), (v), __ATOMIC_RELEASE)
#define backtrace_atomic_store_int(p, v) \
  __atomic_store_n ((p), (v), __ATOMIC_RELEASE)

/* Pc-to-line lookup installed by the ELF reader.  */
typedef int (*fileline) (struct backtrace_state *state, uintptr_t pc,
			 backtrace_full_callback callback,
			 backtrace_error_callback error_callback, void *data);

/* Symbol lookup installed by the ELF reader.  */
typedef void (*syminfo) (struct backtrace_state *state, uintptr_t pc,
			 backtrace_syminfo_callback callback,
			 backtrace_error_callback error_callback, void *data);

/* Header of a free block, written into the block itself.  */
struct backtrace_freelist_struct
{
  struct backtrace_freelist_struct *next;
  size_t size;
};

struct backtrace_state
{
  const char *filename;
  int threaded;
  void *lock;
  fileline fileline_fn;
  void *fileline_data;
  syminfo syminfo_fn;
  void *syminfo_data;
  int fileline_initialization_failed;
  int lock_alloc;
  struct backtrace_freelist_struct *freelist;
};

/* A growable array in allocator memory.  */
struct backtrace_vector
{
  void *base;
  size_t size;
  size_t alc;
};

/* A read-only view of part of a file.  */
struct backtrace_view
{
  const void *data;
  void *base;
  size_t len;
};

/* Allocator (mmap.cc).  */
extern void *backtrace_alloc (struct backtrace_state *state, size_t size,
			      backtrace_error_callback error_callback,
			      void *data);
extern void backtrace_free (struct backtrace_state *state, void *mem,
			    size_t size,
			    backtrace_error_callback error_callback,
			    void *data);
extern void *backtrace_vector_grow (struct backtrace_state *state,
				    size_t size,
				    backtrace_error_callback error_callback,
				    void *data, struct backtrace_vector *vec);
extern void *backtrace_vector_finish (struct backtrace_state *state,
				      struct backtrace_vector *vec,
				      backtrace_error_callback error_callback,
				      void *data);
extern int backtrace_vector_release (struct backtrace_state *state,
				     struct backtrace_vector *vec,
				     backtrace_error_callback error_callback,
				     void *data);

/* For fuzzing only: while BACKTRACE_TRACK_MAPPINGS is set, every mapping
   that the library makes is recorded (up to a fixed number), and
   backtrace_release_all_mappings unmaps all recorded ones, which ends the
   life of every state made meanwhile.  A state otherwise keeps its memory
   until the process ends.  */
extern int backtrace_track_mappings;
extern void backtrace_release_all_mappings (void);
/* Records or forgets one mapping (mmap.cc).  */
extern void backtrace_note_mapping (void *base, size_t len, int mapped);

/* Files (posix.cc).  */
extern int backtrace_open (const char *filename,
			   backtrace_error_callback error_callback,
			   void *data, int *does_not_exist);
extern int backtrace_close (int descriptor,
			    backtrace_error_callback error_callback,
			    void *data);

/* Views (mmapio.cc).  */
extern int backtrace_get_view (struct backtrace_state *state, int descriptor,
			       off_t offset, uint64_t size,
			       backtrace_error_callback error_callback,
			       void *data, struct backtrace_view *view);
extern void backtrace_release_view (struct backtrace_state *state,
				    struct backtrace_view *view,
				    backtrace_error_callback error_callback,
				    void *data);

/* Sort (sort.cc).  */
extern void backtrace_qsort (void *base, size_t count, size_t size,
			     int (*compar) (const void *, const void *));

/* ELF reader (elf.cc): reads the executable open on DESCRIPTOR and the
   loaded shared objects.  */
extern int backtrace_initialize (struct backtrace_state *state,
				 const char *filename, int descriptor,
				 backtrace_error_callback error_callback,
				 void *data, fileline *fileline_fn);

/* Reads one ELF file as a loaded object at BASE_ADDRESS (the descriptor
   is closed) and makes it the state's whole lookup data; for the readers'
   tests and fuzzing.  The result of the file's reading: 1, or 0 after a
   report.  */
extern int backtrace_elf_read_file (struct backtrace_state *state,
				    const char *filename, int descriptor,
				    uintptr_t base_address,
				    backtrace_error_callback error_callback,
				    void *data);

/* The directory below which separate debug files are looked for
   ("/usr/lib/debug" unless a test points it elsewhere).  */
extern const char *backtrace_debug_root;

/* The DEFLATE/zlib decoder (elf.cc).  */
#define ZDEBUG_TABLE_SIZE 5044
extern int elf_zlib_inflate_and_verify (const unsigned char *pin, size_t sin,
					uint16_t *zdebug_table,
					unsigned char *pout, size_t sout);
extern int elf_zlib_inflate_table (unsigned char *codes, size_t codes_len,
				   uint16_t *zdebug_table, uint16_t *table);
extern int backtrace_uncompress_zdebug (struct backtrace_state *state,
					const unsigned char *compressed,
					size_t compressed_size,
					backtrace_error_callback error_callback,
					void *data,
					unsigned char **uncompressed,
					size_t *uncompressed_size);
extern int backtrace_uncompress_chdr (struct backtrace_state *state,
				      const unsigned char *compressed,
				      size_t compressed_size, int is_bigendian,
				      backtrace_error_callback error_callback,
				      void *data,
				      unsigned char **uncompressed,
				      size_t *uncompressed_size);
extern uint32_t elf_crc32 (uint32_t crc, const unsigned char *buf,
			   size_t len);

/* DWARF reader (dwarf.cc).  */
struct dwarf_data;

extern int backtrace_dwarf_add (struct backtrace_state *state,
				uintptr_t base_address,
				const unsigned char *dwarf_info,
				size_t dwarf_info_size,
				const unsigned char *dwarf_line,
				size_t dwarf_line_size,
				const unsigned char *dwarf_abbrev,
				size_t dwarf_abbrev_size,
				const unsigned char *dwarf_ranges,
				size_t dwarf_ranges_size,
				const unsigned char *dwarf_str,
				size_t dwarf_str_size,
				int is_bigendian,
				struct dwarf_data *fileline_altlink,
				backtrace_error_callback error_callback,
				void *data, fileline *fileline_fn,
				struct dwarf_data **fileline_entry);

#endif /* QEL_BACKTRACE_INTERNAL_H */
