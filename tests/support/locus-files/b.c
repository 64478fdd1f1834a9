/* Must equal fixture_b in locus-client.cc byte for byte, without a final newline. */
static int unused;
int used;
