/* Wrapper around ar, ranlib and nm: find the compiler's object-scanning
   plug-in and the wrapped tool in the toolchain's own installation
   directories (the tool also along PATH), run the tool with the plug-in
   option ahead of the user's arguments, and pass its exit status back.

   The same source builds the three programs; PERSONALITY_AR,
   PERSONALITY_RANLIB or PERSONALITY_NM selects which.  */

#include "file-find.h"
#include "libquarn.h"
#include "pex.h"
#include "qel-target.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(PERSONALITY_AR)
static const char personality[] = "qel-ar";
static const char tool_name[] = "ar";
static const bool dash_rule = true;
#elif defined(PERSONALITY_RANLIB)
static const char personality[] = "qel-ranlib";
static const char tool_name[] = "ranlib";
static const bool dash_rule = false;
#elif defined(PERSONALITY_NM)
static const char personality[] = "qel-nm";
static const char tool_name[] = "nm";
static const bool dash_rule = false;
#else
#error "define one of PERSONALITY_AR, PERSONALITY_RANLIB, PERSONALITY_NM"
#endif

/* Where the toolchain is configured to live.  */
static const char standard_bin_prefix[] = "/usr/bin/";
static const char standard_exec_prefix[] = "/usr/lib64/qel/";
static const char standard_libexec_prefix[] = "/usr/libexec/qel/";
static const char dir_separator[] = "/";

static const char plugin_name[] = "libobjscan_plugin.so";

/* Install-relative directories, computed from where this program runs.  */
static const char *self_exec_prefix;
static const char *self_libexec_prefix;

/* The toolchain's own directories, and those of PATH.  */
static struct path_prefix target_path;
static struct path_prefix path;

/* What the run needs, kept until exit.  */
static const char *exe_name;
static char *plugin;
static char *exe;
static char *child_name;
static char **nargv;

int
main (int ac, char **av)
{
  /* A program started without even its own name has no arguments.  */
  if (ac < 1 || av[0] == NULL)
    {
      static char *no_args[] = {(char *) personality, NULL};
      ac = 1;
      av = no_args;
    }

  const char *exec_prefix_env = getenv ("QEL_EXEC_PREFIX");
  if (exec_prefix_env != NULL)
    exe_name = concat (exec_prefix_env, personality, (const char *) NULL);
  else
    exe_name = av[0];

  self_exec_prefix = make_relative_prefix (exe_name, standard_bin_prefix,
                                           standard_exec_prefix);
  if (self_exec_prefix == NULL)
    self_exec_prefix = standard_exec_prefix;
  char *libexec_prefix = make_relative_prefix (exe_name, standard_bin_prefix,
                                               standard_libexec_prefix);
  self_libexec_prefix = libexec_prefix != NULL ? libexec_prefix
                                               : standard_libexec_prefix;

  /* The toolchain's bin directory for the target, then the libexec
     directory of this machine and version.  */
  char *dir = concat (self_exec_prefix, QEL_TARGET_MACHINE, dir_separator,
                      QEL_TARGET_VERSION, dir_separator, "../../../../",
                      QEL_TARGET_MACHINE, dir_separator, "bin",
                      (const char *) NULL);
  prefix_from_string (dir, &target_path);
  free (dir);
  self_libexec_prefix = concat (self_libexec_prefix, QEL_TARGET_MACHINE,
                                dir_separator, QEL_TARGET_VERSION,
                                dir_separator, (const char *) NULL);
  free (libexec_prefix);
  prefix_from_string (self_libexec_prefix, &target_path);
  prefix_from_env ("PATH", &path);

  /* The first -B among the arguments (never the program's own name) names
     a directory searched before all others; it is not passed on.  */
  for (int i = 1; i < ac; i++)
    {
      if (strncmp (av[i], "-B", 2) != 0)
        continue;

      const char *prefix = av[i] + 2;
      int taken = 1;
      if (*prefix == '\0')
        {
          if (i + 1 >= ac)
            {
              fprintf (stderr, "Usage: qel-ar [-B prefix] ar arguments ...\n");
              xexit (1);
            }
          prefix = av[i + 1];
          taken = 2;
        }
      /* The rest moves down, the terminating entry included.  */
      memmove (&av[i], &av[i + taken], (size_t) (ac - i - taken + 1) * sizeof (char *));
      ac -= taken;

      /* An empty directory is the current one, spelled so that the
         program found there is the one that runs.  */
      char *dirname;
      if (*prefix == '\0')
        dirname = xstrdup ("./");
      else if (prefix[strlen (prefix) - 1] != '/')
        dirname = concat (prefix, dir_separator, (const char *) NULL);
      else
        dirname = xstrdup (prefix);
      add_prefix_begin (&path, dirname);
      add_prefix_begin (&target_path, dirname);
      free (dirname);
      break;
    }

  plugin = find_a_file (&target_path, plugin_name, R_OK);
  if (plugin == NULL)
    {
      fprintf (stderr, "%s: Cannot find plugin '%s'\n", av[0], plugin_name);
      xexit (1);
    }

  exe = find_a_file (&target_path, tool_name, X_OK);
  if (exe == NULL)
    exe = find_a_file (&path, tool_name, X_OK);
  if (exe == NULL)
    {
      fprintf (stderr, "%s: Cannot find binary '%s'\n", av[0], tool_name);
      xexit (1);
    }

  /* The tool, the plug-in option, then the user's arguments; for ar, key
     letters given without a dash get one.  */
  nargv = (char **) xmalloc ((size_t) (ac + 4) * sizeof (char *));
  int n = 0;
  nargv[n++] = exe;
  nargv[n++] = (char *) "--plugin";
  nargv[n++] = plugin;
  int first = 1;
  if (dash_rule && ac > 1 && av[1][0] != '-')
    {
      nargv[n++] = concat ("-", av[1], (const char *) NULL);
      first = 2;
    }
  for (int i = first; i < ac; i++)
    nargv[n++] = av[i];
  nargv[n] = NULL;

  child_name = concat ("qel-", exe, (const char *) NULL);
  int status;
  int err;
  const char *err_msg = pex_one (PEX_LAST | PEX_SEARCH, exe, nargv, child_name,
                                 NULL, NULL, &status, &err);
  if (err_msg != NULL)
    {
      fprintf (stderr, "Error running %s: %s\n", exe, err_msg);
      xexit (1);
    }

  if (status == 0)
    xexit (0);
  if (WIFSIGNALED (status))
    {
      int sig = WTERMSIG (status);
      fprintf (stderr, "%s terminated with signal %d [%s]%s\n", exe, sig,
               strsignal (sig), (status & 0x80) != 0 ? ", core dumped" : "");
      xexit (1);
    }
  if (WIFEXITED (status))
    xexit (WEXITSTATUS (status));
  xexit (1);
}
