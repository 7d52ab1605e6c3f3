// How a text is written into curl's command line: form-encoded as a
// field value, quoted as one word of the platform shell.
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
