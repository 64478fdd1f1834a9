/* Argument vectors: splitting, copying, writing, and expansion of
   response-file arguments.  */

#include "libquarn.h"
#include "safe-ctype.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Room for the arguments of a fresh vector, terminator included.  */
enum { INITIAL_MAXARGC = 8 };

/* Response-file arguments met before expandargv gives up.  */
enum { RESPONSE_FILE_BUDGET = 2000 };

static void
consume_whitespace (const char **input)
{
  while (ISSPACE (**input))
    (*input)++;
}

char **
buildargv (const char *input)
{
  if (input == NULL)
    return NULL;

  char *copybuf = (char *) xmalloc (strlen (input) + 1);
  char **argv = NULL;
  size_t argc = 0;
  size_t maxargc = 0;

  /* Even a blank or empty input yields one (empty) argument.  */
  do
    {
      consume_whitespace (&input);

      if (argv == NULL)
        {
          maxargc = INITIAL_MAXARGC;
          argv = (char **) xmalloc (maxargc * sizeof (char *));
        }
      else if (argc >= maxargc - 1)
        {
          maxargc *= 2;
          argv = (char **) xrealloc (argv, maxargc * sizeof (char *));
        }
      argv[argc] = NULL;

      bool squote = false, dquote = false, bsquote = false;
      char *arg = copybuf;
      for (; *input != '\0'; input++)
        {
          char c = *input;
          if (ISSPACE (c) && !squote && !dquote && !bsquote)
            break;
          if (bsquote)
            {
              bsquote = false;
              *arg++ = c;
            }
          else if (c == '\\')
            bsquote = true;
          else if (squote)
            {
              if (c == '\'')
                squote = false;
              else
                *arg++ = c;
            }
          else if (dquote)
            {
              if (c == '"')
                dquote = false;
              else
                *arg++ = c;
            }
          else if (c == '\'')
            squote = true;
          else if (c == '"')
            dquote = true;
          else
            *arg++ = c;
        }
      *arg = '\0';

      argv[argc++] = xstrdup (copybuf);
      argv[argc] = NULL;

      consume_whitespace (&input);
    }
  while (*input != '\0');

  free (copybuf);
  return argv;
}

void
freeargv (char **vector)
{
  if (vector == NULL)
    return;
  for (char **scan = vector; *scan != NULL; scan++)
    free (*scan);
  free (vector);
}

int
countargv (char *const *argv)
{
  int argc = 0;
  if (argv == NULL)
    return 0;
  while (argv[argc] != NULL)
    argc++;
  return argc;
}

char **
dupargv (char *const *argv)
{
  if (argv == NULL)
    return NULL;

  size_t argc = 0;
  while (argv[argc] != NULL)
    argc++;

  char **copy = (char **) xmalloc ((argc + 1) * sizeof (char *));
  for (size_t i = 0; i < argc; i++)
    copy[i] = xstrdup (argv[i]);
  copy[argc] = NULL;
  return copy;
}

int
writeargv (char *const *argv, FILE *f)
{
  if (f == NULL)
    return 1;
  if (argv == NULL)
    return 0;

  for (; *argv != NULL; argv++)
    {
      for (const char *arg = *argv; *arg != '\0'; arg++)
        {
          char c = *arg;
          if (ISSPACE (c) || c == '\\' || c == '\'' || c == '"')
            if (fputc ('\\', f) == EOF)
              return 1;
          if (fputc (c, f) == EOF)
            return 1;
        }
      if (fputc ('\n', f) == EOF)
        return 1;
    }
  return 0;
}

/* ---- Response files ---- */

/* One vector whose arguments are being examined: the caller's, or the
   split text of a response file.  */
struct argv_frame
{
  char **args;
  size_t count;
  size_t pos;          /* next argument to examine */
  bool owned;          /* the array and strings belong to the expansion */
  /* For response files: the file and its text, to spot a file that is
     being expanded inside its own expansion.  */
  dev_t dev;
  ino_t ino;
  char *text;
  size_t text_len;
};

struct argv_expansion
{
  const char *progname;   /* argv[0], for messages */
  int budget;             /* response-file arguments still allowed */

  struct argv_frame *frames;
  size_t depth, max_depth;

  /* The new vector; null until the first expansion.  */
  char **out;
  size_t out_count, out_max;

  /* Arguments beginning with '@' that are still to be examined.  Each
     one will use up a unit of the budget, so once they reach it the
     expansion can only end in an error and the result is no longer
     kept.  */
  size_t pending;
  bool doomed;
};

[[noreturn]] static void
too_many (const struct argv_expansion *ex)
{
  fprintf (stderr, "%s: error: too many @-files encountered\n", ex->progname);
  xexit (1);
}

static size_t
count_response_args (char *const *args, size_t count)
{
  size_t n = 0;
  for (size_t i = 0; i < count; i++)
    if (args[i][0] == '@')
      n++;
  return n;
}

static void
push_frame (struct argv_expansion *ex, const struct argv_frame *f)
{
  if (ex->depth == ex->max_depth)
    {
      ex->max_depth = ex->max_depth ? 2 * ex->max_depth : 16;
      ex->frames = (struct argv_frame *) xrealloc (ex->frames,
                                                   ex->max_depth * sizeof *f);
    }
  ex->frames[ex->depth++] = *f;
}

static void
pop_frame (struct argv_expansion *ex)
{
  struct argv_frame *f = &ex->frames[--ex->depth];
  /* The strings have all been handed on or freed already.  */
  if (f->owned)
    free (f->args);
  free (f->text);
}

/* Append ARG to the new vector.  OWNED says whether the string already
   belongs to the expansion; the caller's strings are copied.  */
static void
emit (struct argv_expansion *ex, char *arg, bool owned)
{
  if (ex->out == NULL || ex->doomed)
    {
      if (owned)
        free (arg);
      return;
    }
  if (ex->out_count + 1 >= ex->out_max)
    {
      ex->out_max *= 2;
      ex->out = (char **) xrealloc (ex->out, ex->out_max * sizeof (char *));
    }
  ex->out[ex->out_count++] = owned ? arg : xstrdup (arg);
}

/* Read the response file NAME.  Returns its text (NUL-terminated, length
   in *LEN, identity in *ST), or null when the argument is to be left as
   it is.  A directory ends the program.  */
static char *
read_response_file (const struct argv_expansion *ex, const char *name,
                    struct stat *st, size_t *len)
{
  if (stat (name, st) != 0)
    return NULL;
  if (S_ISDIR (st->st_mode))
    {
      fprintf (stderr, "%s: error: @-file refers to a directory\n",
               ex->progname);
      xexit (1);
    }

  /* Opening without blocking: a FIFO without a writer would otherwise
     stall here, and it cannot be measured by seeking anyway.  */
  int fd = open (name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return NULL;
  FILE *f = fdopen (fd, "r");
  if (f == NULL)
    {
      close (fd);
      return NULL;
    }

  char *text = NULL;
  long pos;
  if (fseek (f, 0, SEEK_END) == 0 && (pos = ftell (f)) >= 0
      && fseek (f, 0, SEEK_SET) == 0)
    {
      size_t size = (size_t) pos;
      text = (char *) xmalloc (size + 1);
      size_t got = fread (text, 1, size, f);
      if (got < size && ferror (f))
        {
          free (text);
          text = NULL;
        }
      else
        {
          text[got] = '\0';
          *len = got;
        }
    }
  fclose (f);
  return text;
}

/* Whether the file of ST, with the same text, is already being expanded
   further down.  Its expansion would then repeat itself until the
   budget runs out, so the outcome is known at once.  */
static bool
expanding_already (const struct argv_expansion *ex, const struct stat *st,
                   const char *text, size_t len)
{
  for (size_t i = 0; i < ex->depth; i++)
    {
      const struct argv_frame *f = &ex->frames[i];
      if (f->text != NULL && f->dev == st->st_dev && f->ino == st->st_ino
          && f->text_len == len && memcmp (f->text, text, len) == 0)
        return true;
    }
  return false;
}

static bool
all_whitespace (const char *text)
{
  while (ISSPACE (*text))
    text++;
  return *text == '\0';
}

/* The first expansion: the new vector starts with copies of the
   caller's arguments in front of the response-file argument.  */
static void
start_output (struct argv_expansion *ex, char *const *argv, size_t before)
{
  ex->out_max = INITIAL_MAXARGC;
  while (ex->out_max < before + 2)
    ex->out_max *= 2;
  ex->out = (char **) xmalloc (ex->out_max * sizeof (char *));
  for (size_t i = 0; i < before; i++)
    ex->out[i] = xstrdup (argv[i]);
  ex->out_count = before;
}

/* Give up the new vector: an error is certain.  */
static void
drop_output (struct argv_expansion *ex)
{
  ex->doomed = true;
  if (ex->out != NULL)
    {
      for (size_t i = 0; i < ex->out_count; i++)
        free (ex->out[i]);
      free (ex->out);
      ex->out = NULL;
    }
}

/* Each argument is examined in turn; an argument "@FILE" whose file can
   be read is replaced by the arguments that the file holds, and the
   first of those is examined next.  The replacement is done as a walk
   over a stack of vectors (the caller's at the bottom, one per response
   file above it) that appends every argument that stays to the new
   vector, so no argument is moved more than once.  */
void
expandargv (int *argcp, char ***argvp)
{
  int argc = *argcp;
  char **argv = *argvp;

  if (argc < 2)
    return;

  struct argv_expansion ex = {};
  ex.progname = argv[0];
  ex.budget = RESPONSE_FILE_BUDGET;
  ex.pending = count_response_args (argv + 1, (size_t) argc - 1);

  struct argv_frame bottom = {};
  bottom.args = argv;
  bottom.count = (size_t) argc;
  bottom.pos = 1;
  push_frame (&ex, &bottom);

  while (ex.depth > 0)
    {
      struct argv_frame *f = &ex.frames[ex.depth - 1];
      if (f->pos == f->count)
        {
          pop_frame (&ex);
          continue;
        }

      char *arg = f->args[f->pos++];
      bool owned = f->owned;
      if (arg[0] != '@')
        {
          emit (&ex, arg, owned);
          continue;
        }

      ex.pending--;
      if (--ex.budget == 0)
        too_many (&ex);

      struct stat st;
      size_t len = 0;
      char *text = read_response_file (&ex, arg + 1, &st, &len);
      if (text == NULL)
        {
          emit (&ex, arg, owned);
          continue;
        }
      if (expanding_already (&ex, &st, text, len))
        too_many (&ex);

      struct argv_frame nf = {};
      if (!all_whitespace (text))
        {
          nf.args = buildargv (text);
          while (nf.args[nf.count] != NULL)
            nf.count++;
        }
      nf.owned = true;
      nf.dev = st.st_dev;
      nf.ino = st.st_ino;
      nf.text = text;
      nf.text_len = len;

      if (ex.out == NULL && !ex.doomed)
        /* Only the caller's vector has been examined so far.  */
        start_output (&ex, argv, f->pos - 1);
      if (owned)
        free (arg);

      ex.pending += count_response_args (nf.args, nf.count);
      if (!ex.doomed && ex.pending >= (size_t) ex.budget)
        drop_output (&ex);

      /* F may move when the stack grows.  */
      push_frame (&ex, &nf);
    }
  free (ex.frames);

  /* An expansion that had to fail has failed before the walk ended.  */
  if (ex.doomed)
    abort ();
  if (ex.out == NULL)
    return;

  if (ex.out_count > INT_MAX - 1)
    xmalloc_failed (ex.out_count * sizeof (char *));
  ex.out[ex.out_count] = NULL;
  *argcp = (int) ex.out_count;
  *argvp = ex.out;
}
