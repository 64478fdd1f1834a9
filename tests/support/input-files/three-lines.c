/* Three tentative definitions, one per line; each int starts at zero. */
int a;
int b;
int c;
