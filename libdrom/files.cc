/* Include search and source files: the include chains, the file and
   directory caches, reading files whole, the rules for entering a file
   again, file-name remapping, precompiled-header candidates and their
   file list, and the report of headers without an include guard.  */

#include "internal.h"

#include "filenames.h"
#include "hashtab.h"
#include "libquarn.h"
#include "md5.h"
#include "mkdeps.h"
#include "obstack.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Allocation shorthands.  */
#define XNEW(T) ((T *) xmalloc (sizeof (T)))
#define XCNEW(T) ((T *) xcalloc (1, sizeof (T)))
#define XNEWVEC(T, N) ((T *) xmalloc (sizeof (T) * (N)))
#define XCNEWVEC(T, N) ((T *) xcalloc ((N), sizeof (T)))
#define XRESIZEVEC(T, P, N) ((T *) xrealloc ((void *) (P), sizeof (T) * (N)))
#define XOBNEW(O, T) ((T *) obstack_take ((O), sizeof (T)))
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif

/* The largest file that is read into memory.  A larger regular file is
   refused before reading; a stream (a pipe, a character device such as
   /dev/zero) is refused once it has delivered more than this.  */
static const size_t MAX_FILE_SIZE = (size_t) 1 << 30;

/* Cache entries are handed out from blocks of this many.  */
#define FILE_HASH_POOL_SIZE 127

/* One entry of a precompiled header's list of files seen.  */
struct pchf_entry
{
  off_t size;
  unsigned char sum[16];
  /* Bytes, not bools: a list read from a file may hold any value.  */
  unsigned char once_only;
};

struct pchf_data
{
  size_t count;
  unsigned char have_once_only;
  struct pchf_entry entries[1];
};

/* The file list of the precompiled header read last.  */
static struct pchf_data *pchf;

/* The search key of a file in that list.  */
struct pchf_compare_data
{
  off_t size;
  unsigned char sum[16];
  bool sum_computed;
  bool check_included;
  _cpp_file *f;
};

struct report_missing_guard_data
{
  const char **paths;
  size_t count;
  htab_t table;                 /* The table walked, to size PATHS.  */
};

static bool open_file (_cpp_file *file);
static bool read_file (cpp_reader *pfile, _cpp_file *file, location_t loc);
static void close_dir_descriptors (cpp_reader *pfile);
static void open_file_failed (cpp_reader *pfile, _cpp_file *file,
                              int angle_brackets, location_t loc);
static cpp_dir *make_cpp_dir (cpp_reader *pfile, const char *dir_name,
                              int sysp);

/* ---- Cache entries ---- */

static struct cpp_file_hash_entry *
new_file_hash_entry (cpp_reader *pfile)
{
  struct file_hash_entry_pool *pool = pfile->file_hash_entries;
  if (pool->file_hash_entries_used == FILE_HASH_POOL_SIZE)
    {
      struct file_hash_entry_pool *fresh = XNEW (struct file_hash_entry_pool);
      fresh->file_hash_entries_used = 0;
      fresh->next = pool;
      pfile->file_hash_entries = pool = fresh;
    }
  return &pool->pool[pool->file_hash_entries_used++];
}

static void
free_file_hash_entries (cpp_reader *pfile)
{
  struct file_hash_entry_pool *pool = pfile->file_hash_entries;
  while (pool)
    {
      struct file_hash_entry_pool *next = pool->next;
      free (pool);
      pool = next;
    }
  pfile->file_hash_entries = NULL;
}

static hashval_t
file_hash_hash (const void *p)
{
  const struct cpp_file_hash_entry *entry = (const struct cpp_file_hash_entry *) p;
  const char *name = entry->start_dir ? entry->u.file->name : entry->u.dir->name;
  return htab_hash_string (name);
}

static int
file_hash_eq (const void *p, const void *q)
{
  const struct cpp_file_hash_entry *entry = (const struct cpp_file_hash_entry *) p;
  const char *name = entry->start_dir ? entry->u.file->name : entry->u.dir->name;
  return filename_cmp (name, (const char *) q) == 0;
}

static int
nonexistent_file_hash_eq (const void *p, const void *q)
{
  return filename_cmp ((const char *) p, (const char *) q) == 0;
}

static struct cpp_file_hash_entry *
search_cache (struct cpp_file_hash_entry *head, const cpp_dir *start_dir)
{
  for (; head; head = head->next)
    if (head->start_dir == start_dir)
      return head;
  return NULL;
}

static _cpp_file *
make_cpp_file (cpp_reader *pfile, cpp_dir *dir, const char *fname)
{
  _cpp_file *file = XCNEW (_cpp_file);
  file->main_file = !pfile->buffer;
  file->fd = -1;
  file->dir = dir;
  file->name = xstrdup (fname);
  return file;
}

static void
destroy_cpp_file (_cpp_file *file)
{
  _cpp_release_file_buffer (file->buffer_start, file->buffer_map_len);
  if (file->path != file->name)
    free ((void *) file->path);
  free ((void *) file->name);
  free ((void *) file->dir_name);
  free (file);
}

static void
destroy_all_cpp_files (cpp_reader *pfile)
{
  _cpp_file *file = pfile->all_files;
  while (file)
    {
      _cpp_file *next = file->next_file;
      destroy_cpp_file (file);
      file = next;
    }
  pfile->all_files = NULL;
}

/* ---- Set-up and tear-down ---- */

void
_cpp_init_files (cpp_reader *pfile)
{
  pfile->file_hash = htab_create_alloc (127, file_hash_hash, file_hash_eq,
                                        NULL, xcalloc, free);
  pfile->dir_hash = htab_create_alloc (127, file_hash_hash, file_hash_eq,
                                       NULL, xcalloc, free);
  pfile->file_hash_entries = XNEW (struct file_hash_entry_pool);
  pfile->file_hash_entries->file_hash_entries_used = 0;
  pfile->file_hash_entries->next = NULL;
  pfile->nonexistent_file_hash = htab_create_alloc (127, htab_hash_string,
                                                    nonexistent_file_hash_eq,
                                                    NULL, xcalloc, free);
  obstack_start (&pfile->nonexistent_file_ob, xmalloc, free);
}

/* Directories made on demand (the includers' directories, remapping
   steps) are owned by the directory cache.  Their maps, like those of
   the client's directories, live on the reader's obstack.  */
static int
free_made_dir (void **slot, void *)
{
  for (struct cpp_file_hash_entry *e = (struct cpp_file_hash_entry *) *slot; e;
       e = e->next)
    if (!e->start_dir)
      {
        free (e->u.dir->name);
        free (e->u.dir);
      }
  return 1;
}

void
_cpp_cleanup_files (cpp_reader *pfile)
{
  htab_traverse_noresize (pfile->dir_hash, free_made_dir, NULL);
  htab_delete (pfile->file_hash);
  htab_delete (pfile->dir_hash);
  htab_delete (pfile->nonexistent_file_hash);
  _obstack_free (&pfile->nonexistent_file_ob, 0);
  free_file_hash_entries (pfile);
  destroy_all_cpp_files (pfile);
  close_dir_descriptors (pfile);
}

void
cpp_clear_file_cache (cpp_reader *pfile)
{
  /* The maps of the client's directories go with the cache: they are
     read again on next use.  */
  for (cpp_dir *dir = pfile->quote_include; dir; dir = dir->next)
    dir->name_map = NULL;
  _cpp_cleanup_files (pfile);
  pfile->main_file = NULL;
  _cpp_init_files (pfile);
}

void
cpp_set_include_chains (cpp_reader *pfile, cpp_dir *quote, cpp_dir *bracket,
                        int quote_ignores_source_dir)
{
  pfile->quote_include = quote;
  pfile->bracket_include = quote;
  pfile->quote_ignores_source_dir = quote_ignores_source_dir;

  for (; quote; quote = quote->next)
    {
      quote->name_map = NULL;
      quote->len = strlen (quote->name);
      if (quote == bracket)
        pfile->bracket_include = bracket;
    }
}

/* ---- Opening and reading ---- */

/* Checks the descriptor just opened for FILE (or the error of the open):
   a directory, and a path through a non-directory, count as not
   existing.  Fills FILE->st, FILE->fd and FILE->err_no.  */
static bool
check_opened_file (_cpp_file *file)
{
  if (file->fd != -1)
    {
      if (fstat (file->fd, &file->st) == 0)
        {
          if (!S_ISDIR (file->st.st_mode))
            {
              file->err_no = 0;
              return true;
            }
          /* A directory named as a file is not there.  */
          errno = ENOENT;
        }
      int saved = errno;
      if (file->fd != 0)
        close (file->fd);
      errno = saved;
      file->fd = -1;
    }
  else if (errno == ENOTDIR)
    errno = ENOENT;

  file->err_no = errno;
  return false;
}

/* Opens FILE->path (standard input when empty).  */
static bool
open_file (_cpp_file *file)
{
  if (file->path[0] == '\0')
    file->fd = 0;
  else
    file->fd = open (file->path, O_RDONLY | O_NOCTTY, 0666);
  return check_opened_file (file);
}

/* ---- Directory descriptors ----

   A header found along the chains is opened relative to an open
   descriptor of its directory: the system then looks up the header's own
   name only, instead of every component of the directory's path again
   for each header.  A directory that does not exist is noticed once:
   nothing in it exists, and asking costs no further system call.  Only
   directories named by absolute paths qualify (a relative name must
   follow the working directory if the client changes it), and only a few
   are held open; any other is searched by full path.  */

#define MAX_DIR_FDS 16

/* Descriptor values that stand for no descriptor.  */
#define DIR_FD_NONE (-1)        /* names in it are opened by full path */
#define DIR_FD_MISSING (-2)     /* the directory does not exist */

struct dir_descriptor
{
  const cpp_dir *dir;
  char *name;                   /* the name it was opened under */
  int fd;
  /* Its real path once asked for; REAL_FAILED when there is none.  */
  char *real;
};

static char real_failed;
#define REAL_FAILED (&real_failed)

struct dir_descriptors
{
  unsigned int used;
  struct dir_descriptor entries[MAX_DIR_FDS];
};

static void
close_dir_descriptors (cpp_reader *pfile)
{
  struct dir_descriptors *d = pfile->dir_fds;
  if (!d)
    return;
  for (unsigned int i = 0; i < d->used; i++)
    {
      if (d->entries[i].fd >= 0)
        close (d->entries[i].fd);
      free (d->entries[i].name);
      if (d->entries[i].real != REAL_FAILED)
        free (d->entries[i].real);
    }
  free (d);
  pfile->dir_fds = NULL;
}

/* Opens DIR for relative lookups: its descriptor, DIR_FD_MISSING when it
   does not exist (or is not a directory), else DIR_FD_NONE.  */
static int
open_dir_descriptor (const char *name)
{
#ifdef O_PATH
  int fd = open (name, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0)
    return fd;
  if (errno == ENOENT || errno == ENOTDIR)
    return DIR_FD_MISSING;
#else
  (void) name;
#endif
  return DIR_FD_NONE;
}

/* The descriptor of DIR, opened on first use while there is room.  The
   name is compared as well as the record, since a client may reuse a
   record's memory for another directory.  */
static int
dir_descriptor (cpp_reader *pfile, const cpp_dir *dir)
{
  if (!IS_ABSOLUTE_PATH (dir->name))
    return DIR_FD_NONE;

  struct dir_descriptors *d = pfile->dir_fds;
  if (!d)
    {
      d = XNEW (struct dir_descriptors);
      d->used = 0;
      pfile->dir_fds = d;
    }

  struct dir_descriptor *e = NULL;
  for (unsigned int i = 0; i < d->used; i++)
    if (d->entries[i].dir == dir)
      {
        e = &d->entries[i];
        if (!strcmp (e->name, dir->name))
          return e->fd;
        /* Another directory now: forget the old one.  */
        if (e->fd >= 0)
          close (e->fd);
        free (e->name);
        if (e->real != REAL_FAILED)
          free (e->real);
        break;
      }

  if (!e)
    {
      if (d->used == MAX_DIR_FDS)
        return DIR_FD_NONE;
      e = &d->entries[d->used++];
    }
  e->dir = dir;
  e->name = xstrdup (dir->name);
  e->fd = open_dir_descriptor (dir->name);
  e->real = NULL;
  return e->fd;
}

/* The real path of DIR, kept with its descriptor; NULL when DIR has no
   descriptor entry or no real path.  */
static const char *
dir_real_path (cpp_reader *pfile, const cpp_dir *dir)
{
  struct dir_descriptors *d = pfile->dir_fds;
  if (!d)
    return NULL;
  for (unsigned int i = 0; i < d->used; i++)
    {
      struct dir_descriptor *e = &d->entries[i];
      if (e->dir == dir && !strcmp (e->name, dir->name))
        {
          if (!e->real)
            {
              char *real = realpath (dir->name, NULL);
              e->real = real ? real : REAL_FAILED;
            }
          return e->real == REAL_FAILED ? NULL : e->real;
        }
    }
  return NULL;
}

/* Opens FILE->name in FILE->dir, whose joined path is FILE->path; the
   same outcome as open_file on that path.  */
static bool
open_file_in_dir (cpp_reader *pfile, _cpp_file *file)
{
  /* A path too long for the system fails as such, though the name alone
     might not.  */
  if (file->name[0] == '\0' || IS_ABSOLUTE_PATH (file->name)
#ifdef PATH_MAX
      || strlen (file->path) >= PATH_MAX
#endif
      )
    return open_file (file);

  int dfd = dir_descriptor (pfile, file->dir);
  if (dfd == DIR_FD_NONE)
    return open_file (file);
  if (dfd == DIR_FD_MISSING)
    {
      file->fd = -1;
      file->err_no = ENOENT;
      return false;
    }
  file->fd = openat (dfd, file->name, O_RDONLY | O_NOCTTY);
  return check_opened_file (file);
}

/* Blocks at least this large come straight from mmap, aligned to it, so
   that the kernel can back them with huge pages: reading a large file
   then takes a handful of page faults instead of one per small page.  */
static const size_t FILE_MAP_MIN = (size_t) 2 << 20;

/* Returns a zero-filled block of BYTES from a mapping of its own and
   stores the mapping's length in *MAP_LEN, or returns NULL (with
   *MAP_LEN 0) when the block is small or the mapping fails; the caller
   then takes one from malloc.  */
static unsigned char *
map_file_buffer (size_t bytes, size_t *map_len)
{
  *map_len = 0;
#if defined(MAP_ANONYMOUS) && defined(MAP_PRIVATE)
  if (bytes < FILE_MAP_MIN)
    return NULL;
  uintptr_t page = (uintptr_t) sysconf (_SC_PAGESIZE);
  if (page == 0 || (page & (page - 1)) != 0 || page > FILE_MAP_MIN)
    return NULL;
  size_t len = (bytes + page - 1) & ~(size_t) (page - 1);
  /* A partly used last huge page still beats hundreds of small ones,
     as long as the unused part stays small against the whole.  */
  size_t huge_len = (len + FILE_MAP_MIN - 1) & ~(FILE_MAP_MIN - 1);
  if (huge_len - len <= len / 4)
    len = huge_len;
  /* Room to slide the block up to the next aligned address; the slack at
     both ends is returned to the system at once.  */
  size_t whole = len + FILE_MAP_MIN - page;
  void *p = mmap (NULL, whole, PROT_READ | PROT_WRITE,
		  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    return NULL;
  uintptr_t start = (uintptr_t) p;
  uintptr_t aligned = (start + FILE_MAP_MIN - 1) & ~(uintptr_t) (FILE_MAP_MIN - 1);
  if (aligned > start)
    munmap (p, aligned - start);
  uintptr_t end = start + whole;
  if (end > aligned + len)
    munmap ((void *) (aligned + len), end - (aligned + len));
#ifdef MADV_HUGEPAGE
  /* Only a hint; a refusal changes nothing.  */
  madvise ((void *) aligned, len, MADV_HUGEPAGE);
#endif
  *map_len = len;
  return (unsigned char *) aligned;
#else
  (void) bytes;
  return NULL;
#endif
}

/* Gives back a file buffer: a mapping of MAP_LEN bytes, or a malloc
   block when MAP_LEN is 0.  */
void
_cpp_release_file_buffer (const unsigned char *buf, size_t map_len)
{
  if (map_len)
    munmap ((void *) buf, map_len);
  else
    free ((void *) buf);
}

/* Reads the open descriptor of FILE whole into a block with 16 spare
   bytes; stores the block, its size and the bytes read.  Returns false
   after reporting a read error or a file beyond the size limit.  */
static bool
read_file_guts (cpp_reader *pfile, _cpp_file *file, location_t loc)
{
  if (S_ISBLK (file->st.st_mode))
    {
      cpp_error_at (pfile, CPP_DL_ERROR, loc, "%s is a block device", file->path);
      return false;
    }

  bool regular = S_ISREG (file->st.st_mode);
  size_t size;
  if (regular)
    {
      /* The size of a regular file bounds the read; one larger than the
         limit is refused before anything is allocated.  */
      if (file->st.st_size < 0 || (uint64_t) file->st.st_size > MAX_FILE_SIZE)
        {
          cpp_error_at (pfile, CPP_DL_ERROR, loc,
                        "%s is too large to be read (more than 1 GiB)",
                        file->path);
          return false;
        }
      size = (size_t) file->st.st_size;
    }
  else
    size = 8192;

  /* A large regular file is read into a block of its own mapping.  */
  size_t map_len = 0;
  unsigned char *buf = NULL;
  if (regular)
    buf = map_file_buffer (size + 16, &map_len);
  if (!buf)
    buf = XNEWVEC (unsigned char, size + 16);
  size_t total = 0;
  ssize_t count;
  while ((count = read (file->fd, buf + total, size - total)) > 0)
    {
      total += count;
      if (total == size)
        {
          if (regular)
            break;
          if (size >= MAX_FILE_SIZE)
            {
              /* The limit is reached: one more byte means too much.  */
              unsigned char probe;
              ssize_t more;
              do
                more = read (file->fd, &probe, 1);
              while (more < 0 && errno == EINTR);
              if (more == 0)
                break;
              _cpp_release_file_buffer (buf, map_len);
              if (more < 0)
                {
                  cpp_errno_filename (pfile, CPP_DL_ERROR, file->path, loc);
                  return false;
                }
              cpp_error_at (pfile, CPP_DL_ERROR, loc,
                            "%s is too large to be read (more than 1 GiB)",
                            file->path);
              return false;
            }
          size = size * 2 > MAX_FILE_SIZE ? MAX_FILE_SIZE : size * 2;
          buf = XRESIZEVEC (unsigned char, buf, size + 16);
        }
    }

  if (count < 0)
    {
      cpp_errno_filename (pfile, CPP_DL_ERROR, file->path, loc);
      _cpp_release_file_buffer (buf, map_len);
      return false;
    }

  if (regular && total != size)
    cpp_error_at (pfile, CPP_DL_WARNING, loc, "%s is shorter than expected",
                  file->path);

  off_t converted_size;
  file->buffer = _cpp_convert_input (pfile, pfile->opts.input_charset, buf,
                                     size + 16, total, &file->buffer_start,
                                     &converted_size, &map_len);
  file->buffer_map_len = map_len;
  file->st.st_size = converted_size;
  file->buffer_valid = true;
  return true;
}

/* Makes sure FILE's converted text is in memory.  Closes the descriptor
   in every case; false when the file cannot be read (never tried again).  */
static bool
read_file (cpp_reader *pfile, _cpp_file *file, location_t loc)
{
  if (file->buffer_valid)
    return true;

  if (file->dont_read || file->err_no)
    return false;

  if (file->fd == -1 && !open_file (file))
    {
      open_file_failed (pfile, file, 0, loc);
      return false;
    }

  file->dont_read = !read_file_guts (pfile, file, loc);
  if (file->fd != 0)
    close (file->fd);
  file->fd = -1;

  return !file->dont_read;
}

/* ---- Missing files ---- */

static void
open_file_failed (cpp_reader *pfile, _cpp_file *file, int angle_brackets,
                  location_t loc)
{
  if (pfile->state.in__has_include__)
    return;

  int sysp = (pfile->line_table->highest_line > 1 && pfile->buffer)
               ? pfile->buffer->sysp : 0;
  bool print_dep = pfile->opts.deps.style > ((angle_brackets || sysp) ? 1 : 0);

  errno = file->err_no;

  const char *what = file->path ? file->path : file->name;
  if (print_dep && pfile->opts.deps.missing_files && errno == ENOENT)
    {
      deps_add_dep (cpp_get_deps (pfile), file->name);
      if (pfile->opts.deps.need_preprocessor_output)
        cpp_errno_filename (pfile, CPP_DL_FATAL, what, loc);
    }
  else if (pfile->opts.deps.style == DEPS_NONE || print_dep
           || pfile->opts.deps.need_preprocessor_output)
    cpp_errno_filename (pfile, CPP_DL_FATAL, what, loc);
  else
    cpp_errno_filename (pfile, CPP_DL_WARNING, what, loc);
}

/* ---- Remapping ---- */

/* Joins directory DIR and NAME with a '/' unless DIR is empty or already
   ends in one.  */
static char *
append_file_to_dir (const char *name, const cpp_dir *dir)
{
  size_t dlen = dir->len;
  size_t flen = strlen (name) + 1;
  char *path = XNEWVEC (char, dlen + 1 + flen);
  memcpy (path, dir->name, dlen);
  if (dlen && !IS_DIR_SEPARATOR (path[dlen - 1]))
    path[dlen++] = '/';
  memcpy (&path[dlen], name, flen);
  return path;
}

/* Reads one word of the map file: characters up to white space or the
   end of the file.  */
static char *
read_filename_string (int ch, FILE *f)
{
  size_t len = 20;
  char *set = XNEWVEC (char, len + 1);
  size_t n = 0;
  for (;;)
    {
      if (n == len)
        {
          len *= 2;
          set = XRESIZEVEC (char, set, len + 1);
        }
      set[n++] = ch;
      ch = getc (f);
      if (ch == EOF || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v'
          || ch == '\f' || ch == '\r' || ch == '\0')
        break;
    }
  if (ch != EOF)
    ungetc (ch, f);
  set[n] = '\0';
  return set;
}

/* Reads DIR's map file "header.qel" into a NULL-terminated array of
   from-name and to-path pairs, kept on the reader's obstack; an
   unreadable file gives an empty map.  */
static const char **
read_name_map (cpp_reader *pfile, cpp_dir *dir)
{
  static const char FILE_NAME_MAP_FILE[] = "header.qel";
  size_t room = 9, count = 0;
  const char **map = XNEWVEC (const char *, room);

  char *name = append_file_to_dir (FILE_NAME_MAP_FILE, dir);
  FILE *f = fopen_unlocked (name, "r");
  free (name);

  if (f)
    {
      int ch;
      for (;;)
        {
          do
            ch = getc (f);
          while (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v'
                 || ch == '\f' || ch == '\r' || ch == '\0');
          if (ch == EOF)
            break;

          if (room - count < 2)
            {
              room += 8;
              map = XRESIZEVEC (const char *, map, room);
            }

          char *from = read_filename_string (ch, f);
          do
            ch = getc (f);
          while (ch == ' ' || ch == '\t');
          if (ch == EOF || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r'
              || ch == '\0')
            {
              /* A from-name without a to-name maps nowhere: dropped.  */
              free (from);
              if (ch == EOF)
                break;
              continue;
            }
          char *to = read_filename_string (ch, f);
          if (!IS_ABSOLUTE_PATH (to))
            {
              char *joined = append_file_to_dir (to, dir);
              free (to);
              to = joined;
            }
          map[count++] = from;
          map[count++] = to;

          while ((ch = getc (f)) != '\n')
            if (ch == EOF)
              break;
          if (ch == EOF)
            break;
        }
      fclose (f);
    }

  map[count] = NULL;

  /* Move the map to the reader's storage.  */
  struct obstack *ob = &pfile->nonexistent_file_ob;
  const char **kept = (const char **) obstack_take (ob, (count + 1) * sizeof (char *));
  for (size_t i = 0; i < count; i++)
    {
      kept[i] = (const char *) obstack_take_copy0 (ob, map[i], strlen (map[i]));
      free ((void *) map[i]);
    }
  kept[count] = NULL;
  free (map);
  return kept;
}

/* The path that FNAME is remapped to in DIR (a new allocation), or
   NULL.  */
static char *
remap_filename (cpp_reader *pfile, _cpp_file *file)
{
  const char *fname = file->name;
  cpp_dir *dir = file->dir;

  for (int steps = 0;; steps++)
    {
      if (!dir->name_map)
        dir->name_map = read_name_map (pfile, dir);

      for (const char **p = (const char **) dir->name_map; *p; p += 2)
        if (!filename_cmp (p[0], fname))
          return xstrdup (p[1]);

      if (IS_ABSOLUTE_PATH (fname))
        return NULL;
      const char *slash = strchr (fname, '/');
      if (!slash)
        return NULL;

      /* Descend into the subdirectory named by the first component.  */
      size_t plen = slash - fname + 1;
      char *sub = XNEWVEC (char, dir->len + 1 + plen + 1);
      size_t dlen = dir->len;
      memcpy (sub, dir->name, dlen);
      if (dlen && !IS_DIR_SEPARATOR (sub[dlen - 1]))
        sub[dlen++] = '/';
      memcpy (sub + dlen, fname, plen);
      sub[dlen + plen] = '\0';
      dir = make_cpp_dir (pfile, sub, dir->sysp);
      free (sub);
      fname = slash + 1;
    }
}

/* ---- Precompiled headers ---- */

static bool
validate_pch (cpp_reader *pfile, _cpp_file *file, const char *pchname)
{
  const char *saved_path = file->path;
  file->path = pchname;
  bool valid = false;
  if (open_file (file))
    {
      valid = pfile->cb.valid_pch (pfile, pchname, file->fd) != 0;
      if (!valid)
        {
          close (file->fd);
          file->fd = -1;
        }

      if (pfile->opts.print_include_names)
        {
          for (unsigned int i = 1; i < pfile->line_table->depth; i++)
            putc ('.', stderr);
          fprintf (stderr, "%c %s\n", valid ? '!' : 'x', pchname);
        }
    }
  file->path = saved_path;
  return valid;
}

/* Looks for a precompiled header beside FILE's path; sets FILE->pchname
   for a valid one, *INVALID_PCH when candidates were all refused.  */
static bool
pch_open_file (cpp_reader *pfile, _cpp_file *file, bool *invalid_pch)
{
  static const char extension[] = ".qch";
  const char *path = file->path;

  if (file->name[0] == '\0' || !pfile->cb.valid_pch)
    return false;

  /* Only before the main file's first real include: every file seen so
     far must be an implicit pre-include.  */
  for (_cpp_file *f = pfile->all_files; f; f = f->next_file)
    {
      if (f == pfile->main_file)
        break;
      if (!f->implicit_preinclude)
        return false;
    }

  size_t len = strlen (path);
  char *pchname = XNEWVEC (char, len + sizeof extension);
  memcpy (pchname, path, len);
  memcpy (pchname + len, extension, sizeof extension);

  struct stat st;
  bool valid = false;
  if (stat (pchname, &st) == 0)
    {
      if (S_ISDIR (st.st_mode))
        {
          DIR *pchdir = opendir (pchname);
          if (pchdir)
            {
              size_t dlen = strlen (pchname);
              size_t plen = dlen + 64;
              char *candidate = XNEWVEC (char, plen);
              memcpy (candidate, pchname, dlen);
              candidate[dlen] = '/';
              struct dirent *d;
              while ((d = readdir (pchdir)) != NULL)
                {
                  if (!strcmp (d->d_name, ".") || !strcmp (d->d_name, ".."))
                    continue;
                  size_t elen = strlen (d->d_name);
                  if (dlen + 2 + elen > plen)
                    {
                      plen += elen + 64;
                      candidate = XRESIZEVEC (char, candidate, plen);
                    }
                  memcpy (candidate + dlen + 1, d->d_name, elen + 1);
                  if (validate_pch (pfile, file, candidate))
                    {
                      valid = true;
                      break;
                    }
                }
              closedir (pchdir);
              if (valid)
                {
                  free (pchname);
                  pchname = candidate;
                }
              else
                free (candidate);
            }
          if (!valid)
            *invalid_pch = true;
        }
      else if (validate_pch (pfile, file, pchname))
        valid = true;
      else
        *invalid_pch = true;
    }

  if (valid)
    file->pchname = pchname;
  else
    free (pchname);
  return valid;
}

/* ---- Searching ---- */

/* The real path of PATH (a new allocation) when it is shorter than PATH,
   else NULL.  */
static char *
shorter_real_path (const char *path)
{
  char *canonical = lrealpath (path);
  if (canonical && strlen (canonical) < strlen (path))
    return canonical;
  free (canonical);
  return NULL;
}

/* Whether the NAME part of PATH (its last LEN bytes) walks down plain
   directories to a plain file: no component is empty, "." or "..", and
   none is a symbolic link.  */
static bool
plain_components (const char *path, size_t len)
{
  size_t plen = strlen (path);
  if (len == 0 || len > plen)
    return false;
  /* Each prefix of PATH that ends a component, in turn.  */
  char *prefix = xstrdup (path);
  bool plain = true;
  for (size_t start = plen - len; plain;)
    {
      const char *slash = strchr (prefix + start, '/');
      size_t end = slash ? (size_t) (slash - prefix) : plen;
      size_t clen = end - start;
      if (clen == 0 || (clen == 1 && prefix[start] == '.')
          || (clen == 2 && prefix[start] == '.' && prefix[start + 1] == '.'))
        plain = false;
      else
        {
          char probe;
          prefix[end] = '\0';
          if (readlink (prefix, &probe, 1) >= 0 || errno != EINVAL)
            plain = false;
          prefix[end] = path[end];
        }
      if (end == plen)
        break;
      start = end + 1;
    }
  free (prefix);
  return plain;
}

/* The same for the path of FILE, found in FILE->dir as the directory
   joined to FILE->name.  When the name walks down plain directories to a
   plain file, the real path is the directory's real path (found once)
   joined to the name: that saves a system call for every component of
   the directory on every header.  */
static char *
shorter_real_path_in_dir (cpp_reader *pfile, const _cpp_file *file)
{
  const char *name = file->name;
  const char *real_dir = dir_real_path (pfile, file->dir);
  if (!real_dir || !plain_components (file->path, strlen (name)))
    return shorter_real_path (file->path);

  size_t rlen = strlen (real_dir);
  if (rlen && IS_DIR_SEPARATOR (real_dir[rlen - 1]))
    rlen--;
  size_t nlen = strlen (name);
  if (rlen + 1 + nlen >= strlen (file->path))
    return NULL;
  char *canonical = XNEWVEC (char, rlen + 1 + nlen + 1);
  memcpy (canonical, real_dir, rlen);
  canonical[rlen] = '/';
  memcpy (canonical + rlen + 1, name, nlen + 1);
  return canonical;
}

/* Tries FILE->name in the directory FILE->dir.  True when the file was
   found (opened, or failed with an error already reported, or a valid
   precompiled header was found for it).  */
static bool
find_file_in_dir (cpp_reader *pfile, _cpp_file *file, bool *invalid_pch,
                  location_t loc)
{
  char *path;
  /* The path is the directory joined to the name.  */
  bool joined = false;

  if (pfile->opts.remap && (path = remap_filename (pfile, file)))
    ;
  else if (file->dir->construct)
    path = file->dir->construct (file->name, file->dir);
  else
    {
      path = append_file_to_dir (file->name, file->dir);
      joined = true;
    }

  if (!path)
    {
      file->err_no = ENOENT;
      file->path = NULL;
      return false;
    }

  /* In a system directory the real path replaces the path when it is
     shorter.  Finding the real path costs a system call for every
     component, and a path that does not exist has none (it stays as it
     is), so it is sought only once the path has been opened or has failed
     for another reason than not existing.  A client that looks for
     precompiled headers beside the header needs it first.  */
  bool canonicalize = pfile->opts.canonical_system_headers && file->dir->sysp;
  if (canonicalize && pfile->cb.valid_pch)
    {
      canonicalize = false;
      if (char *canonical = shorter_real_path (path))
        {
          free (path);
          path = canonical;
          joined = false;
        }
    }

  hashval_t hv = htab_hash_string (path);
  if (htab_find_with_hash (pfile->nonexistent_file_hash, path, hv))
    {
      file->err_no = ENOENT;
      free (path);
      file->path = NULL;
      return false;
    }

  if (file->path && file->path != file->name)
    free ((void *) file->path);
  file->path = path;

  if (pch_open_file (pfile, file, invalid_pch))
    return true;

  bool opened = joined ? open_file_in_dir (pfile, file) : open_file (file);
  if (canonicalize && (opened || file->err_no != ENOENT))
    if (char *canonical = (joined ? shorter_real_path_in_dir (pfile, file)
                           : shorter_real_path (path)))
      {
        free (path);
        file->path = path = canonical;
      }

  if (opened)
    return true;

  if (file->err_no != ENOENT)
    {
      open_file_failed (pfile, file, 0, loc);
      return true;
    }

  /* Remember the path as missing so it is never opened again.  */
  size_t len = strlen (path);
  char *copy = (char *) obstack_take_copy0 (&pfile->nonexistent_file_ob, path, len);
  void **slot = htab_find_slot_with_hash (pfile->nonexistent_file_hash, copy,
                                          hv, INSERT);
  *slot = copy;

  free (path);
  file->path = file->name;
  return false;
}

/* Gives back SLOT when the lookup made it for an entry that never came:
   the table counted it as taken, so it is marked deleted (through a
   stand-in entry, as only a taken slot can be cleared).  */
static void
clear_empty_slot (cpp_reader *pfile, void **slot)
{
  static char stand_in;
  if (*slot == NULL)
    {
      *slot = &stand_in;
      htab_clear_slot (pfile->file_hash, slot);
    }
}

_cpp_file *
_cpp_find_file (cpp_reader *pfile, const char *fname, cpp_dir *start_dir,
                bool fake, int angle_brackets, bool implicit_preinclude,
                location_t loc)
{
  if (start_dir == NULL)
    {
      cpp_error_at (pfile, CPP_DL_ICE, loc, "NULL directory in find_file");
      /* No directory to walk: a record that was never found.  */
      _cpp_file *file = make_cpp_file (pfile, NULL, fname);
      file->path = file->name;
      file->err_no = ENOENT;
      file->dont_read = true;
      file->next_file = pfile->all_files;
      pfile->all_files = file;
      return file;
    }

  hashval_t hv = htab_hash_string (fname);
  void **hash_slot = htab_find_slot_with_hash (pfile->file_hash, fname, hv, INSERT);

  struct cpp_file_hash_entry *entry
    = search_cache ((struct cpp_file_hash_entry *) *hash_slot, start_dir);
  if (entry)
    return entry->u.file;

  _cpp_file *file = make_cpp_file (pfile, start_dir, fname);
  file->implicit_preinclude
    = implicit_preinclude
      || (pfile->buffer && pfile->buffer->file
          && pfile->buffer->file->implicit_preinclude);

  bool invalid_pch = false;
  bool saw_bracket_include = false;
  bool saw_quote_include = false;
  cpp_dir *found_in_cache = NULL;

  if (!fake)
    for (;;)
      {
        if (find_file_in_dir (pfile, file, &invalid_pch, loc))
          break;

        file->dir = file->dir->next;
        if (file->dir == NULL)
          {
            if (pfile->cb.missing_header)
              {
                cpp_dir *dir = NULL;
                char *path = (char *) pfile->cb.missing_header (pfile, fname, &dir);
                if (path)
                  {
                    if (file->path && file->path != file->name)
                      free ((void *) file->path);
                    file->path = path;
                    file->dir = dir;
                    if (open_file (file))
                      {
                        file->next_file = pfile->all_files;
                        pfile->all_files = file;
                        clear_empty_slot (pfile, hash_slot);
                        return file;
                      }
                    /* It did not open either: report the request.  */
                    free (path);
                    file->dir = NULL;
                  }
              }

            file->path = file->name;
            if (invalid_pch)
              {
                cpp_error (pfile, CPP_DL_ERROR,
                           "one or more PCH files were found, but they were invalid");
                if (!pfile->opts.warn_invalid_pch)
                  cpp_error (pfile, CPP_DL_ERROR,
                             "use -Winvalid-pch for more information");
              }
            if (implicit_preinclude)
              {
                file->path = NULL;
                destroy_cpp_file (file);
                clear_empty_slot (pfile, hash_slot);
                return NULL;
              }
            if (file->err_no == 0)
              file->err_no = ENOENT;
            open_file_failed (pfile, file, angle_brackets, loc);
            break;
          }

        if (file->dir == pfile->bracket_include)
          saw_bracket_include = true;
        else if (file->dir == pfile->quote_include)
          saw_quote_include = true;
        else
          continue;

        /* A chain head: a search that started there may have found the
           file already.  */
        entry = search_cache ((struct cpp_file_hash_entry *) *hash_slot, file->dir);
        if (entry)
          {
            found_in_cache = file->dir;
            destroy_cpp_file (file);
            file = entry->u.file;
            goto cache_it;
          }
      }

  file->next_file = pfile->all_files;
  pfile->all_files = file;

cache_it:
  entry = new_file_hash_entry (pfile);
  entry->next = (struct cpp_file_hash_entry *) *hash_slot;
  entry->start_dir = start_dir;
  entry->location = pfile->line_table->highest_location;
  entry->u.file = file;
  *hash_slot = (void *) entry;

  if (saw_bracket_include && pfile->bracket_include != start_dir
      && found_in_cache != pfile->bracket_include)
    {
      entry = new_file_hash_entry (pfile);
      entry->next = (struct cpp_file_hash_entry *) *hash_slot;
      entry->start_dir = pfile->bracket_include;
      entry->location = pfile->line_table->highest_location;
      entry->u.file = file;
      *hash_slot = (void *) entry;
    }
  if (saw_quote_include && pfile->quote_include != start_dir
      && found_in_cache != pfile->quote_include)
    {
      entry = new_file_hash_entry (pfile);
      entry->next = (struct cpp_file_hash_entry *) *hash_slot;
      entry->start_dir = pfile->quote_include;
      entry->location = pfile->line_table->highest_location;
      entry->u.file = file;
      *hash_slot = (void *) entry;
    }

  return file;
}

/* The directory record for DIR_NAME, made (with its own copy of the
   name) and cached on first use.  */
static cpp_dir *
make_cpp_dir (cpp_reader *pfile, const char *dir_name, int sysp)
{
  hashval_t hv = htab_hash_string (dir_name);
  void **hash_slot = htab_find_slot_with_hash (pfile->dir_hash, dir_name, hv,
                                               INSERT);
  for (struct cpp_file_hash_entry *e = (struct cpp_file_hash_entry *) *hash_slot;
       e; e = e->next)
    if (e->start_dir == NULL)
      return e->u.dir;

  cpp_dir *dir = XCNEW (cpp_dir);
  dir->next = pfile->quote_include;
  dir->name = xstrdup (dir_name);
  dir->len = strlen (dir_name);
  dir->sysp = sysp;
  dir->construct = 0;

  struct cpp_file_hash_entry *entry = new_file_hash_entry (pfile);
  entry->next = (struct cpp_file_hash_entry *) *hash_slot;
  entry->start_dir = NULL;
  entry->location = pfile->line_table->highest_location;
  entry->u.dir = dir;
  *hash_slot = entry;
  return dir;
}

/* The directory part of FILE's path, with its trailing '/'.  */
static const char *
dir_name_of_file (_cpp_file *file)
{
  if (!file->dir_name)
    {
      size_t len = lbasename (file->path) - file->path;
      char *dir_name = XNEWVEC (char, len + 1);
      memcpy (dir_name, file->path, len);
      dir_name[len] = '\0';
      file->dir_name = dir_name;
    }
  return file->dir_name;
}

/* Where the search for FNAME begins.  */
static cpp_dir *
search_path_head (cpp_reader *pfile, const char *fname, int angle_brackets,
                  enum include_type type)
{
  cpp_dir *dir;
  _cpp_file *file;

  if (IS_ABSOLUTE_PATH (fname))
    return &pfile->no_search_path;

  file = pfile->buffer == NULL ? pfile->main_file : pfile->buffer->file;

  if (type == IT_INCLUDE_NEXT && file && file->dir
      && file->dir != &pfile->no_search_path)
    dir = file->dir->next;
  else if (angle_brackets)
    dir = pfile->bracket_include;
  else if (type == IT_CMDLINE)
    return make_cpp_dir (pfile, "./", 0);
  else if (pfile->quote_ignores_source_dir)
    dir = pfile->quote_include;
  else if (file)
    return make_cpp_dir (pfile, dir_name_of_file (file),
                         pfile->buffer ? pfile->buffer->sysp : 0);
  else
    dir = pfile->quote_include;

  if (dir == NULL)
    cpp_error (pfile, CPP_DL_ERROR, "no include path in which to search for %s",
               fname);
  return dir;
}

/* The line of LOC's outermost expansion point.  */
template <typename M>
static auto
expansion_line (M *set, location_t loc, int)
  -> decltype (linemap_get_expansion_line (set, loc))
{
  return linemap_get_expansion_line (set, loc);
}

/* The same for line tables without the resolution routines: ordinary
   locations only, looked up among the ordinary maps.  */
template <typename M>
static linenum_type
expansion_line (M *set, location_t loc, long)
{
  if (IS_ADHOC_LOC (loc))
    loc = set->location_adhoc_data_map.data[loc & MAX_LOCATION_T].locus;
  const maps_info_ordinary &info = set->info_ordinary;
  for (unsigned int i = info.used; i-- > 0;)
    if (info.maps[i].start_location <= loc)
      return SOURCE_LINE (&info.maps[i], loc);
  return 0;
}

/* ---- Entering files ---- */

static int
pchf_compare (const void *d_p, const void *e_p)
{
  const struct pchf_entry *e = (const struct pchf_entry *) e_p;
  struct pchf_compare_data *d = (struct pchf_compare_data *) d_p;

  int result = memcmp (&d->size, &e->size, sizeof (off_t));
  if (result != 0)
    return result;

  if (!d->sum_computed)
    {
      _cpp_file *const f = d->f;
      md5_buffer ((const char *) f->buffer, f->st.st_size, d->sum);
      d->sum_computed = true;
    }

  result = memcmp (d->sum, e->sum, 16);
  if (result != 0)
    return result;

  if (d->check_included || e->once_only)
    return 0;
  return 1;
}

/* Whether FILE is in the precompiled header's list as a file that must
   not be entered again.  */
static bool
check_file_against_entries (_cpp_file *f, bool check_included)
{
  struct pchf_compare_data d;
  d.size = f->st.st_size;
  d.sum_computed = false;
  d.f = f;
  d.check_included = check_included;
  return bsearch (&d, pchf->entries, pchf->count, sizeof (struct pchf_entry),
                  pchf_compare) != NULL;
}

/* Whether FILE may be pushed now.  */
static bool
should_stack_file (cpp_reader *pfile, _cpp_file *file, bool import,
                   location_t loc)
{
  if (file->once_only)
    return false;

  if (import)
    {
      _cpp_mark_file_once_only (pfile, file);
      if (file->stack_count)
        return false;
    }

  if (file->cmacro && (file->cmacro->type & NT_MACRO_MASK))
    return false;

  if (file->pchname)
    {
      if (pfile->cb.read_pch)
        pfile->cb.read_pch (pfile, file->pchname, file->fd, file->path);
      else if (file->fd != -1)
        close (file->fd);
      file->fd = -1;
      free ((void *) file->pchname);
      file->pchname = NULL;
      return false;
    }

  if (!read_file (pfile, file, loc))
    return false;

  if (pchf && (import || pchf->have_once_only)
      && check_file_against_entries (file, import))
    {
      if (!import)
        _cpp_mark_file_once_only (pfile, file);
      return false;
    }

  if (!pfile->seen_once_only)
    return true;

  /* Once-only files may hide under other names: compare the contents of
     every file of the same size and time.  */
  for (_cpp_file *f = pfile->all_files; f; f = f->next_file)
    {
      if (f == file)
        continue;
      if ((import || f->once_only) && f->err_no == 0
          && f->st.st_mtime == file->st.st_mtime
          && f->st.st_size == file->st.st_size)
        {
          _cpp_file *ref = f;
          bool same_file_p;

          if (f->buffer && !f->buffer_valid)
            {
              /* The file is on the stack and its text was consumed:
                 read a fresh copy.  */
              ref = make_cpp_file (pfile, f->dir, f->name);
              ref->path = f->path;
            }

          same_file_p = read_file (pfile, ref, loc)
                        && ref->st.st_size == file->st.st_size
                        && !memcmp (ref->buffer, file->buffer,
                                    file->st.st_size);

          if (f->buffer && !f->buffer_valid)
            {
              ref->path = NULL;
              destroy_cpp_file (ref);
            }

          if (same_file_p)
            return false;
        }
    }

  return true;
}

bool
_cpp_stack_file (cpp_reader *pfile, _cpp_file *file, bool import,
                 location_t loc)
{
  if (!should_stack_file (pfile, file, import, loc))
    return false;

  int sysp = 0;
  if (pfile->buffer && file->dir)
    sysp = pfile->buffer->sysp > file->dir->sysp ? pfile->buffer->sysp : file->dir->sysp;
  else if (pfile->buffer)
    sysp = pfile->buffer->sysp;
  else if (file->dir)
    sysp = file->dir->sysp;

  if (pfile->opts.deps.style > (sysp != 0 ? 1 : 0) && !file->stack_count
      && !(file->main_file && pfile->opts.deps.ignore_main_file))
    deps_add_dep (cpp_get_deps (pfile), file->path);

  file->buffer_valid = false;
  file->stack_count++;

  cpp_buffer *buffer
    = cpp_push_buffer (pfile, file->buffer, file->st.st_size,
                       pfile->opts.preprocessed && !pfile->opts.directives_only);
  buffer->file = file;
  buffer->sysp = sysp;
  buffer->to_free = file->buffer_start;
  buffer->to_free_map_len = file->buffer_map_len;

  pfile->mi_valid = true;
  pfile->mi_cmacro = 0;

  _cpp_do_file_change (pfile, LC_ENTER, file->path, 1, sysp);
  return true;
}

void
_cpp_mark_file_once_only (cpp_reader *pfile, _cpp_file *file)
{
  pfile->seen_once_only = true;
  file->once_only = true;
}

bool
_cpp_stack_include (cpp_reader *pfile, const char *fname, int angle_brackets,
                    enum include_type type, location_t loc)
{
  if (type == IT_CMDLINE && pfile->cur_token != pfile->cur_run->base)
    pfile->cur_token[-1].src_loc = 0;

  cpp_dir *dir = search_path_head (pfile, fname, angle_brackets, type);
  if (!dir)
    return false;

  _cpp_file *file = _cpp_find_file (pfile, fname, dir, false, angle_brackets,
                                    type == IT_DEFAULT, loc);
  if (type == IT_DEFAULT && file == NULL)
    return false;

  bool stacked;
  line_maps *set = pfile->line_table;
  if (!file->pchname && file->err_no == 0 && type != IT_CMDLINE
      && type != IT_DEFAULT)
    {
      /* The directive's line has been read: the new file's first line
         must not start a line map past it.  */
      bool decremented = false;
      if (expansion_line (set, set->highest_location, 0)
          > expansion_line (set, loc, 0))
        {
          pfile->line_table->highest_location--;
          decremented = true;
        }
      stacked = _cpp_stack_file (pfile, file, type == IT_IMPORT, loc);
      if (decremented && !stacked)
        pfile->line_table->highest_location++;
    }
  else
    stacked = _cpp_stack_file (pfile, file, type == IT_IMPORT, loc);

  return stacked;
}

void
_cpp_pop_file_buffer (cpp_reader *pfile, _cpp_file *file,
                      const unsigned char *to_free, size_t map_len)
{
  /* The guard macro found for the file, if it is still recognisable.  */
  if (pfile->mi_valid && file->cmacro == NULL)
    file->cmacro = pfile->mi_cmacro;

  /* The includer's guard cannot be recognised any more.  */
  pfile->mi_valid = false;

  if (to_free)
    {
      if (to_free == file->buffer_start)
        {
          file->buffer_start = NULL;
          file->buffer_map_len = 0;
          file->buffer = NULL;
          file->buffer_valid = false;
        }
      _cpp_release_file_buffer (to_free, map_len);
    }
}

void
_cpp_fake_include (cpp_reader *pfile, const char *fname)
{
  cpp_dir *dir = &pfile->no_search_path;
  if (pfile->buffer && pfile->buffer->file)
    {
      _cpp_file *file = pfile->buffer->file;
      dir = make_cpp_dir (pfile, dir_name_of_file (file), pfile->buffer->sysp);
    }
  _cpp_find_file (pfile, fname, dir, true, 0, false, 0);
}

int
_cpp_compare_file_date (cpp_reader *pfile, const char *fname,
                        int angle_brackets)
{
  cpp_dir *dir = search_path_head (pfile, fname, angle_brackets, IT_INCLUDE);
  if (!dir)
    return -1;

  _cpp_file *file = _cpp_find_file (pfile, fname, dir, false, angle_brackets,
                                    false, 0);
  if (file->err_no)
    return -1;

  if (file->fd != -1)
    {
      close (file->fd);
      file->fd = -1;
    }

  time_t current = 0;
  if (pfile->buffer && pfile->buffer->file)
    current = pfile->buffer->file->st.st_mtime;
  return file->st.st_mtime > current;
}

bool
_cpp_has_header (cpp_reader *pfile, const char *fname, int angle_brackets,
                 enum include_type type)
{
  cpp_dir *start_dir = search_path_head (pfile, fname, angle_brackets, type);
  if (!start_dir)
    return false;
  _cpp_file *file = _cpp_find_file (pfile, fname, start_dir, false,
                                    angle_brackets, false, 0);
  return file->err_no != ENOENT;
}

bool
cpp_push_include (cpp_reader *pfile, const char *fname)
{
  return _cpp_stack_include (pfile, fname, false, IT_CMDLINE, 0);
}

bool
cpp_push_default_include (cpp_reader *pfile, const char *fname)
{
  return _cpp_stack_include (pfile, fname, true, IT_DEFAULT, 0);
}

void
cpp_make_system_header (cpp_reader *pfile, int syshdr, int externc)
{
  int flags = 0;
  const line_maps *set = pfile->line_table;
  if (syshdr)
    flags = 1 + (externc != 0);
  pfile->buffer->sysp = flags;
  if (set->info_ordinary.used == 0)
    {
      /* No map yet: the file as it was entered.  */
      const char *name = pfile->buffer->file ? pfile->buffer->file->path : "";
      _cpp_do_file_change (pfile, LC_RENAME, name, 1, flags);
      return;
    }
  const line_map_ordinary *map = &set->info_ordinary.maps[set->info_ordinary.used - 1];
  _cpp_do_file_change (pfile, LC_RENAME, map->to_file,
                       SOURCE_LINE (map, set->highest_line), flags);
}

void
cpp_change_file (cpp_reader *pfile, enum lc_reason reason, const char *new_name)
{
  _cpp_do_file_change (pfile, reason, new_name, 1, 0);
}

/* ---- Asked by the client ---- */

static bool
included_p (cpp_reader *pfile, const char *fname, bool limited,
            location_t location)
{
  if (limited && IS_ADHOC_LOC (location))
    location = pfile->line_table->location_adhoc_data_map.data[location
                                                               & MAX_LOCATION_T].locus;

  struct cpp_file_hash_entry *entry = (struct cpp_file_hash_entry *)
    htab_find_with_hash (pfile->file_hash, fname, htab_hash_string (fname));

  for (; entry; entry = entry->next)
    if (entry->start_dir && entry->u.file->err_no == 0
        && (!limited || entry->location <= location))
      return true;
  return false;
}

bool
cpp_included (cpp_reader *pfile, const char *fname)
{
  return included_p (pfile, fname, false, 0);
}

bool
cpp_included_before (cpp_reader *pfile, const char *fname, location_t location)
{
  return included_p (pfile, fname, true, location);
}

const char *cpp_get_path (struct _cpp_file *f) { return f->path; }
cpp_dir *cpp_get_dir (struct _cpp_file *f) { return f->dir; }
cpp_buffer *cpp_get_buffer (cpp_reader *pfile) { return pfile->buffer; }
_cpp_file *cpp_get_file (cpp_buffer *b) { return b->file; }
cpp_buffer *cpp_get_prev (cpp_buffer *b) { return b->prev; }
const char *_cpp_get_file_name (_cpp_file *file) { return file->name; }
struct stat *_cpp_get_file_stat (_cpp_file *file) { return &file->st; }
bool _cpp_find_failed (_cpp_file *file) { return file->err_no != 0; }

/* ---- The missing-guard report ---- */

static int
report_missing_guard (void **slot, void *d)
{
  struct cpp_file_hash_entry *entry = (struct cpp_file_hash_entry *) *slot;
  struct report_missing_guard_data *data = (struct report_missing_guard_data *) d;

  /* Only the first entry of a slot, and only a file entry.  */
  if (entry->start_dir != NULL)
    {
      _cpp_file *file = entry->u.file;
      if (!file->once_only && file->cmacro == NULL && file->stack_count == 1
          && !file->main_file)
        {
          if (data->paths == NULL)
            data->paths = XCNEWVEC (const char *, htab_elements (data->table));
          data->paths[data->count++] = file->path;
        }
    }
  return 1;
}

static int
report_missing_guard_cmp (const void *p1, const void *p2)
{
  return strcmp (*(const char *const *) p1, *(const char *const *) p2);
}

void
_cpp_report_missing_guards (cpp_reader *pfile)
{
  struct report_missing_guard_data data = {NULL, 0, pfile->file_hash};

  htab_traverse (pfile->file_hash, report_missing_guard, &data);

  if (data.paths)
    {
      qsort (data.paths, data.count, sizeof (const char *),
             report_missing_guard_cmp);
      fputs ("Multiple include guards may be useful for:\n", stderr);
      for (size_t i = 0; i < data.count; i++)
        {
          fputs (data.paths[i], stderr);
          putc ('\n', stderr);
        }
      free (data.paths);
    }
}

/* ---- The precompiled header's file list ---- */

static int
pchf_save_compare (const void *e1, const void *e2)
{
  return memcmp (e1, e2, sizeof (struct pchf_entry));
}

bool
_cpp_save_file_entries (cpp_reader *pfile, FILE *fp)
{
  size_t count = 0;
  for (_cpp_file *f = pfile->all_files; f; f = f->next_file)
    ++count;

  struct pchf_data *result
    = (struct pchf_data *) xcalloc (1, sizeof (struct pchf_data)
                                       + sizeof (struct pchf_entry) * count);
  count = 0;
  for (_cpp_file *f = pfile->all_files; f; f = f->next_file)
    {
      /* Only files that were read and entered.  */
      if (f->dont_read || f->err_no || f->stack_count == 0)
        continue;

      if (f->buffer_valid)
        md5_buffer ((const char *) f->buffer, f->st.st_size,
                    result->entries[count].sum);
      else
        {
          int oldfd = f->fd;
          if (!open_file (f))
            {
              open_file_failed (pfile, f, 0, 0);
              free (result);
              return false;
            }
          FILE *ff = fdopen_unlocked (f->fd, "rb");
          if (!ff)
            {
              close (f->fd);
              f->fd = oldfd;
              free (result);
              return false;
            }
          md5_stream (ff, result->entries[count].sum);
          fclose (ff);
          f->fd = oldfd;
        }
      result->entries[count].once_only = f->once_only;
      result->have_once_only |= f->once_only;
      result->entries[count].size = f->st.st_size;
      ++count;
    }

  result->count = count;
  qsort (result->entries, count, sizeof (struct pchf_entry), pchf_save_compare);
  size_t bytes = sizeof (struct pchf_data) - sizeof (struct pchf_entry)
                 + sizeof (struct pchf_entry) * count;
  bool ok = fwrite (result, bytes, 1, fp) == 1;
  free (result);
  return ok;
}

bool
_cpp_read_file_entries (cpp_reader *, FILE *f)
{
  struct pchf_data d;
  size_t header = sizeof (struct pchf_data) - sizeof (struct pchf_entry);

  if (fread (&d, header, 1, f) != 1)
    return false;

  /* The count must fit in what the file still holds before anything is
     allocated for it; a stream whose size cannot be told is read
     entry by entry.  */
  struct stat st;
  off_t pos = ftello (f);
  bool known = fstat (fileno (f), &st) == 0 && S_ISREG (st.st_mode) && pos >= 0;
  if (known)
    {
      uint64_t left = st.st_size > pos ? (uint64_t) (st.st_size - pos) : 0;
      if (d.count > left / sizeof (struct pchf_entry))
        return false;
    }
  else if (d.count > (SIZE_MAX - header) / sizeof (struct pchf_entry))
    return false;

  struct pchf_data *list;
  if (known)
    {
      list = (struct pchf_data *) xmalloc (header + sizeof (struct pchf_entry)
                                           * (d.count ? d.count : 1));
      memcpy (list, &d, header);
      if (d.count && fread (list->entries, sizeof (struct pchf_entry), d.count, f)
                     != d.count)
        {
          free (list);
          return false;
        }
    }
  else
    {
      size_t room = 64;
      list = (struct pchf_data *) xmalloc (header + sizeof (struct pchf_entry) * room);
      memcpy (list, &d, header);
      for (size_t i = 0; i < d.count; i++)
        {
          if (i == room)
            {
              room *= 2;
              list = (struct pchf_data *) xrealloc (list, header
                                                    + sizeof (struct pchf_entry) * room);
            }
          if (fread (&list->entries[i], sizeof (struct pchf_entry), 1, f) != 1)
            {
              free (list);
              return false;
            }
        }
    }

  free (pchf);
  pchf = list;
  return true;
}
