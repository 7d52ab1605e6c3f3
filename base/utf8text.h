// UTF-8 texts in fixed buffers: where a cut may fall, and how many
// characters a text holds.  Every bounded copy of a text that the user
// sees (labels, requester bodies, failure details) cuts by this one rule,
// and every length limit given in characters counts by it.
#pragma once

#include <cstddef>

// How many bytes of src[0..n) to keep in room bytes: all n when they fit;
// otherwise room, less the start of a character that would not fit whole
// (judged by its first byte: 110xxxxx takes 2 bytes, 1110xxxx 3,
// 11110xxx 4).  Only src[0..room) is read when n > room, so a buffer that
// a bounded formatter already cut can be judged in place.  Bytes that are
// not UTF-8 are kept as they stand, one byte each.
size_t Utf8FitLength(const char *src, size_t n, size_t room);

// Copies src[0..n) into out, which holds size bytes, cut by Utf8FitLength
// to size - 1 bytes, and terminates it.  Nothing is written when size is 0.
void Utf8CopyWhole(char *out, size_t size, const char *src, size_t n);

// The characters of a zero-terminated UTF-8 text: every byte that does not
// continue a character (10xxxxxx) begins one.
size_t Utf8Chars(const char *s);

// The bytes of the first chars characters of a zero-terminated UTF-8 text
// (counted as Utf8Chars counts), all of it when it has no more: a cut
// there falls between two whole characters.
size_t Utf8CharsBytes(const char *s, size_t chars);
