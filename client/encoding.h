// How a text is written into curl's command line and its configuration:
// form-encoded as a field value, quoted as one word of the platform shell,
// quoted as a value of curl's configuration (what curl reads on its
// standard input, "-K -").
#pragma once

#include "../platform/types.h"

// Form encoding of a field value: every byte below 32, DEL, '"', '%', '&',
// '+', '*' and '`' becomes '%' and two upper-case hex digits; every other
// byte is kept.  FormEncodedLength is the length of the result without its
// terminator; FormEncode writes it and the terminator into dst, which must
// hold FormEncodedLength(src) + 1 bytes.
ULONG FormEncodedLength(const char *src);
void FormEncode(const char *src, char *dst);

// Writes text as one double-quoted word of the platform shell into dst
// ('*' as "**", '"' as "*\"", a line break as "*N").  Returns the length
// the word needs (without terminator); nothing is written unless it is
// below size.
ULONG QuoteWord(const char *text, char *dst, ULONG size);

// Appending to buf (size bytes, len of them used, always terminated):
// each returns false when what is appended does not fit.  Put appends one
// byte, PutText a text; PutConfigQuoted a text in the quoting of curl's
// configuration inside double quotes ('\' and '"' escaped, line breaks
// and tabs written as \n, \r, \t, \v); PutConfigLine the line
// "<name> = \"<value>\"\n" with value so quoted.  ConfigLineLength is the
// length PutConfigLine appends.
bool Put(char *buf, ULONG size, ULONG &len, char c);
bool PutText(char *buf, ULONG size, ULONG &len, const char *text);
bool PutConfigQuoted(char *buf, ULONG size, ULONG &len, const char *text);
bool PutConfigLine(char *buf, ULONG size, ULONG &len, const char *name, const char *value);
ULONG ConfigLineLength(const char *name, const char *value);
