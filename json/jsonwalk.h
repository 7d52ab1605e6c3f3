// The walk over a parsed JSON document, with its debug dump.
#pragma once

#include <jansson.h>

// What the walk tells its user.  The walk knows nothing of what the
// strings mean: it hands each one over with the key entered last, and
// says where objects begin and end, so the user can tell which strings
// stand in the same object.  Any function may be null.
struct JsonWalkUser {
    bool dump; // print one line for each value and key (the debug dump)
    // An object begins; returns the number its dump line shows.
    long (*objectBegin)(void *data);
    // The object that began last ends (after all its members).
    void (*objectEnd)(void *data);
    // A string value.  key is mLastKey (the member key entered last,
    // anywhere in the document; "" before the first); member is true when
    // the string is itself the value of that member, false when it stands
    // in an array or at the top.
    void (*string)(void *data, const char *key, const char *value, bool member);
    void *data;
    // A true or false value, as string gets a string.
    void (*boolean)(void *data, const char *key, bool value, bool member);
};

extern const char *mLastKey;

// Walks element and everything below it, depth first, at depth indent;
// user may be null (a walk that only sets mLastKey).
void print_json_aux(json_t *element, int indent, const JsonWalkUser *user);
void print_json_object(json_t *element, int indent, const JsonWalkUser *user);
void print_json_array(json_t *element, int indent, const JsonWalkUser *user);
void print_json_indent(int indent, const JsonWalkUser *user);
