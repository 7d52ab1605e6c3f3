// The walk over the parsed language list: a depth-first visit of every
// value that prints one line per value and key when its user asks for the
// dump, records the key of each member in mLastKey and hands every string
// to its user (the language collection), with the dump on or off.
#include "jsonwalk.h"

#include "../platform/dos.h"

// Points into the walked document's keys, which stay alive for the run.
const char *mLastKey = "";

static void WalkValue(json_t *element, int indent, const JsonWalkUser *user, bool member);

static bool DumpOn(const JsonWalkUser *user) { return user && user->dump; }

void print_json_indent(int indent, const JsonWalkUser *user)
{
    if (!DumpOn(user))
        return;
    for (int i = 0; i < indent; i++)
        Printf(" ");
}

void print_json_object(json_t *element, int indent, const JsonWalkUser *user)
{
    long number = (user && user->objectBegin) ? user->objectBegin(user->data) : 1;
    print_json_indent(indent, user);
    if (DumpOn(user))
        Printf("JSON Objekt %ld mit %ld Elementen:\n", number,
               static_cast<long>(json_object_size(element)));
    // jansson iterates an object's members in the order of the document,
    // so the dump shows them as the service wrote them.
    const char *key = json_object_iter_key(json_object_iter(element));
    while (key) {
        json_t *value = json_object_iter_value(json_object_key_to_iter(key));
        if (!value)
            break;
        print_json_indent(indent + 2, user);
        if (DumpOn(user))
            Printf("JSON Key: \"%s\"\n", key);
        mLastKey = key;
        WalkValue(value, indent + 2, user, true);
        key = json_object_iter_key(
            json_object_iter_next(element, json_object_key_to_iter(key)));
    }
    if (user && user->objectEnd)
        user->objectEnd(user->data);
}

void print_json_array(json_t *element, int indent, const JsonWalkUser *user)
{
    size_t size = json_array_size(element);
    print_json_indent(indent, user);
    if (DumpOn(user))
        Printf("JSON Array mit %ld Elementen:\n", static_cast<long>(size));
    for (size_t i = 0; i < size; i++)
        WalkValue(json_array_get(element, i), indent + 2, user, false);
}

void print_json_aux(json_t *element, int indent, const JsonWalkUser *user)
{
    WalkValue(element, indent, user, false);
}

// print_json_aux, knowing whether element is the value of an object member.
static void WalkValue(json_t *element, int indent, const JsonWalkUser *user, bool member)
{
    if (!element)
        return;
    switch (json_typeof(element)) {
    case JSON_OBJECT:
        print_json_object(element, indent, user);
        break;
    case JSON_ARRAY:
        print_json_array(element, indent, user);
        break;
    case JSON_STRING:
        print_json_indent(indent, user);
        if (DumpOn(user))
            Printf("JSON String: \"%s\"\n", json_string_value(element));
        if (user && user->string)
            user->string(user->data, mLastKey, json_string_value(element), member);
        break;
    case JSON_INTEGER:
        print_json_indent(indent, user);
        if (DumpOn(user)) // its low 32 bits, as a signed number
            Printf("JSON Integer: \"%ld\"\n",
                   static_cast<long>(static_cast<int32_t>(
                       static_cast<uint32_t>(json_integer_value(element)))));
        break;
    case JSON_REAL:
        print_json_indent(indent, user);
        if (DumpOn(user))
            Printf("JSON Real: \"%f\"\n", json_real_value(element));
        break;
    case JSON_TRUE:
        print_json_indent(indent, user);
        if (DumpOn(user))
            Printf("JSON True\n");
        if (user && user->boolean)
            user->boolean(user->data, mLastKey, true, member);
        break;
    case JSON_FALSE:
        print_json_indent(indent, user);
        if (DumpOn(user))
            Printf("JSON False\n");
        if (user && user->boolean)
            user->boolean(user->data, mLastKey, false, member);
        break;
    case JSON_NULL:
        print_json_indent(indent, user);
        if (DumpOn(user))
            Printf("JSON Null\n");
        break;
    default:
        if (DumpOn(user))
            Printf("unrecognized JSON type %d\n", static_cast<int>(json_typeof(element)));
        break;
    }
}
