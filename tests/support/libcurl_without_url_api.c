/* A stand-in libcurl.so.4 that has none of the URL calls: the client must
   then refuse every SERVER it cannot judge without them. */
int tolkara_not_libcurl(void) { return 0; }
