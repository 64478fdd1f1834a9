/* Include search and source files.

   Built so far: the file list, finding a file by the name given (as for
   the main file, with no directory search and no caches), reading it
   through the input conversion, stacking it as a buffer and popping it.  */

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "internal.h"

#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif

void
_cpp_init_files (cpp_reader *pfile)
{
  obstack_start (&pfile->nonexistent_file_ob, xmalloc, free);
}

static void
destroy_cpp_file (struct _cpp_file *file)
{
  free ((void *) file->buffer_start);
  if (file->path != file->name)
    free ((void *) file->path);
  free ((void *) file->name);
  free (file);
}

void
_cpp_cleanup_files (cpp_reader *pfile)
{
  struct _cpp_file *file, *next;

  for (file = pfile->all_files; file; file = next)
    {
      next = file->next_file;
      if (file->fd != -1)
	close (file->fd);
      destroy_cpp_file (file);
    }
  pfile->all_files = NULL;
  _obstack_free (&pfile->nonexistent_file_ob, 0);
}

/* Opens FILE's path; an empty path is standard input.  */
static bool
open_file (struct _cpp_file *file)
{
  if (file->path[0] == '\0')
    file->fd = dup (0);
  else
    file->fd = open (file->path, O_RDONLY | O_NOCTTY, 0666);

  if (file->fd != -1)
    {
      if (fstat (file->fd, &file->st) == 0)
	{
	  if (!S_ISDIR (file->st.st_mode))
	    {
	      file->err_no = 0;
	      return true;
	    }
	  /* A directory counts as not found.  */
	  errno = ENOENT;
	}
      close (file->fd);
      file->fd = -1;
    }
  else if (errno == ENOTDIR)
    errno = ENOENT;

  file->err_no = errno;
  return false;
}

/* Reports a file that could not be opened.  */
static void
open_file_failed (cpp_reader *pfile, struct _cpp_file *file, int,
		  location_t loc)
{
  if (pfile->state.in__has_include__)
    return;
  errno = file->err_no;
  cpp_errno_filename (pfile, CPP_DL_FATAL, file->path ? file->path
						     : file->name, loc);
}

struct _cpp_file *
_cpp_find_file (cpp_reader *pfile, const char *fname, cpp_dir *start_dir,
		bool, int angle_brackets, bool, location_t loc)
{
  struct _cpp_file *file
    = (struct _cpp_file *) xcalloc (1, sizeof (struct _cpp_file));

  file->main_file = !pfile->buffer;
  file->fd = -1;
  file->dir = start_dir;
  file->name = xstrdup (fname);
  file->path = file->name;
  file->next_file = pfile->all_files;
  pfile->all_files = file;

  if (!open_file (file))
    open_file_failed (pfile, file, angle_brackets, loc);

  return file;
}

bool
_cpp_find_failed (struct _cpp_file *file)
{
  return file->err_no != 0;
}

/* Reads FILE whole and converts it; false when it cannot be read.  */
static bool
read_file_guts (cpp_reader *pfile, struct _cpp_file *file, location_t loc)
{
  ssize_t size, total, count;
  unsigned char *buf;
  bool regular;

  if (S_ISBLK (file->st.st_mode))
    {
      cpp_error_at (pfile, CPP_DL_ERROR, loc, "%s is a block device",
		    file->path);
      return false;
    }

  regular = S_ISREG (file->st.st_mode) != 0;
  if (regular)
    {
      /* The size is all that will be read; a file that grows meanwhile
	 is cut there.  */
      if (file->st.st_size > (off_t) (SSIZE_MAX - 16))
	{
	  cpp_error_at (pfile, CPP_DL_ERROR, loc, "%s is too large",
			file->path);
	  return false;
	}
      size = file->st.st_size;
    }
  else
    size = 8 * 1024;

  buf = (unsigned char *) xmalloc (size + 16);
  total = 0;
  while ((count = read (file->fd, buf + total, size - total)) > 0)
    {
      total += count;
      if (total == size)
	{
	  if (regular)
	    break;
	  size *= 2;
	  buf = (unsigned char *) xrealloc (buf, size + 16);
	}
    }

  if (count < 0)
    {
      cpp_errno_filename (pfile, CPP_DL_ERROR, file->path, loc);
      free (buf);
      return false;
    }

  if (regular && total != size)
    cpp_error_at (pfile, CPP_DL_WARNING, loc, "%s is shorter than expected",
		  file->path);

  file->buffer = _cpp_convert_input (pfile, CPP_OPTION (pfile, input_charset),
				     buf, size + 16, total,
				     &file->buffer_start, &file->st.st_size);
  file->buffer_valid = true;

  return true;
}

static bool
read_file (cpp_reader *pfile, struct _cpp_file *file, location_t loc)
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
  close (file->fd);
  file->fd = -1;

  return !file->dont_read;
}

bool
_cpp_stack_file (cpp_reader *pfile, struct _cpp_file *file, bool,
		 location_t loc)
{
  cpp_buffer *buffer;
  int sysp;

  if (file->once_only)
    return false;
  if (!read_file (pfile, file, loc))
    return false;

  sysp = 0;
  if (pfile->buffer && file->dir)
    sysp = pfile->buffer->sysp > file->dir->sysp ? pfile->buffer->sysp
						 : file->dir->sysp;

  file->buffer_valid = false;
  file->stack_count++;

  buffer = cpp_push_buffer (pfile, file->buffer, file->st.st_size,
			    CPP_OPTION (pfile, preprocessed)
			    && !CPP_OPTION (pfile, directives_only));
  buffer->file = file;
  buffer->sysp = sysp;
  buffer->to_free = file->buffer_start;

  pfile->mi_valid = true;
  pfile->mi_cmacro = 0;

  _cpp_do_file_change (pfile, LC_ENTER, file->path, 1, sysp);

  return true;
}

void
_cpp_pop_file_buffer (cpp_reader *pfile, struct _cpp_file *file,
		      const unsigned char *to_free)
{
  if (pfile->mi_valid && file->cmacro == NULL)
    file->cmacro = pfile->mi_cmacro;

  pfile->mi_valid = false;

  if (to_free)
    {
      if (to_free == file->buffer_start)
	{
	  file->buffer_start = NULL;
	  file->buffer = NULL;
	  file->buffer_valid = false;
	}
      free ((void *) to_free);
    }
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

/* ---- Not yet built ---- */

bool
_cpp_stack_include (cpp_reader *, const char *, int, enum include_type,
		    location_t)
{
  return false;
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
_cpp_mark_file_once_only (cpp_reader *pfile, struct _cpp_file *file)
{
  pfile->seen_once_only = true;
  file->once_only = true;
}

void
_cpp_fake_include (cpp_reader *, const char *)
{
}

int
_cpp_compare_file_date (cpp_reader *, const char *, int)
{
  return -1;
}

bool
_cpp_has_header (cpp_reader *, const char *, int, enum include_type)
{
  return false;
}

void
_cpp_report_missing_guards (cpp_reader *)
{
}

bool
_cpp_save_file_entries (cpp_reader *, FILE *)
{
  return false;
}

bool
_cpp_read_file_entries (cpp_reader *, FILE *)
{
  return false;
}

bool
cpp_included (cpp_reader *, const char *)
{
  return false;
}

bool
cpp_included_before (cpp_reader *, const char *, location_t)
{
  return false;
}

void
cpp_make_system_header (cpp_reader *pfile, int syshdr, int externc)
{
  int flags = 0;
  if (syshdr)
    flags = 1 + (externc != 0);
  pfile->buffer->sysp = flags;
}

void
cpp_change_file (cpp_reader *pfile, enum lc_reason reason,
		 const char *new_name)
{
  _cpp_do_file_change (pfile, reason, new_name, 1, 0);
}

void
cpp_clear_file_cache (cpp_reader *pfile)
{
  _cpp_cleanup_files (pfile);
  _cpp_init_files (pfile);
}

/* ---- Accessors ---- */

const char *
cpp_get_path (struct _cpp_file *f)
{
  return f->path;
}

cpp_dir *
cpp_get_dir (struct _cpp_file *f)
{
  return f->dir;
}

cpp_buffer *
cpp_get_buffer (cpp_reader *pfile)
{
  return pfile->buffer;
}

struct _cpp_file *
cpp_get_file (cpp_buffer *b)
{
  return b->file;
}

cpp_buffer *
cpp_get_prev (cpp_buffer *b)
{
  return b->prev;
}

const char *
_cpp_get_file_name (struct _cpp_file *file)
{
  return file->name;
}

struct stat *
_cpp_get_file_stat (struct _cpp_file *file)
{
  return &file->st;
}
