/* The glue between a reader and its identifier table.  */

#include <string.h>

#include "internal.h"

/* The alloc_node call-back of a table that the reader created: one
   zeroed node from the reader's hash_ob.  */
static hashnode
alloc_node (cpp_hash_table *table)
{
  cpp_hashnode *node
    = (cpp_hashnode *) obstack_take (&table->pfile->hash_ob,
				     sizeof (cpp_hashnode));
  memset (node, 0, sizeof (cpp_hashnode));
  return HT_NODE (node);
}

void
_cpp_init_hashtable (cpp_reader *pfile, cpp_hash_table *table)
{
  struct spec_nodes *s;

  if (table == NULL)
    {
      pfile->our_hashtable = true;
      table = ht_create (13);	/* 2^13 slots to start with.  */
      table->alloc_node = alloc_node;
      obstack_start (&pfile->hash_ob, xmalloc, free);
    }

  table->pfile = pfile;
  pfile->hash_table = table;

  /* The directives and pragmas enter their names into the table, so they
     come after it.  */
  _cpp_init_directives (pfile);
  _cpp_init_internal_pragmas (pfile);

  s = &pfile->spec_nodes;
  s->n_defined = cpp_lookup (pfile, (const unsigned char *) "defined", 7);
  s->n_true = cpp_lookup (pfile, (const unsigned char *) "true", 4);
  s->n_false = cpp_lookup (pfile, (const unsigned char *) "false", 5);
  s->n__VA_ARGS__
    = cpp_lookup (pfile, (const unsigned char *) "__VA_ARGS__", 11);
  s->n__VA_ARGS__->flags |= HNF_DIAGNOSE;
  s->n__VA_OPT__ = cpp_lookup (pfile, (const unsigned char *) "__VA_OPT__", 10);
  s->n__VA_OPT__->flags |= HNF_DIAGNOSE;
  s->n__has_include__
    = cpp_lookup (pfile, (const unsigned char *) "__has_include__", 15);
  s->n__has_include_next__
    = cpp_lookup (pfile, (const unsigned char *) "__has_include_next__", 20);
}

void
_cpp_destroy_hashtable (cpp_reader *pfile)
{
  if (pfile->our_hashtable)
    {
      ht_destroy (pfile->hash_table);
      _obstack_free (&pfile->hash_ob, 0);
    }
}

cpp_hashnode *
cpp_lookup (cpp_reader *pfile, const unsigned char *str, unsigned int len)
{
  return CPP_HASHNODE (ht_lookup (pfile->hash_table, str, len, HT_ALLOC));
}

int
cpp_defined (cpp_reader *pfile, const unsigned char *str, int len)
{
  cpp_hashnode *node = CPP_HASHNODE (ht_lookup (pfile->hash_table, str,
						(size_t) len, HT_NO_INSERT));
  return node && cpp_macro_p (node);
}

/* The walk call-back adapter: the identifier table passes hashnodes.  */
struct forall_data
{
  cpp_cb cb;
  void *v;
};

static int
forall_adapter (cpp_reader *pfile, hashnode node, const void *v)
{
  const struct forall_data *d = (const struct forall_data *) v;
  return d->cb (pfile, HT_IDENT_TO_CPP_HASHNODE (node), d->v);
}

void
cpp_forall_identifiers (cpp_reader *pfile, cpp_cb cb, void *v)
{
  struct forall_data d = { cb, v };
  ht_forall (pfile->hash_table, forall_adapter, &d);
}
