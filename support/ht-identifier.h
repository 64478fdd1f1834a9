/* The head that every node of the preprocessor's identifier table begins
   with.  It lives below the preprocessor so that the line maps can read a
   macro map's name from its node without the preprocessor's headers.  */

#ifndef QEL_HT_IDENTIFIER_H
#define QEL_HT_IDENTIFIER_H

/* The head of every node: the spelling (followed by a zero byte), its
   length without the zero, and the full hash, kept so that growth never
   rehashes text.  */
struct ht_identifier
{
  const unsigned char *str;
  unsigned int len;
  unsigned int hash_value;
};

#endif /* QEL_HT_IDENTIFIER_H */
