// The walk over the parsed language list: a depth-first visit of every
// value that prints one line per value and key when JSON debugging is on,
// records the key of each member in mLastKey and hands every string to
// the language collection, with debugging on or off.
#include "jsonwalk.h"

#include "../app/globals.h"
#include "../client/langtable.h"
#include "../platform/dos.h"

// Points into the walked document's keys, which stay alive for the run.
const char *mLastKey = "";

static bool DumpOn() { return (gb_Debug & DEBUG_JSON) != 0; }

void print_json_indent(int indent)
{
    if (!DumpOn())
        return;
    for (int i = 0; i < indent; i++)
        Printf(" ");
}

void print_json_object(json_t *element, int indent)
{
    print_json_indent(indent);
    if (DumpOn())
        Printf("JSON Objekt %ld mit %ld Elementen:\n", static_cast<long>(mObj) + 1,
               static_cast<long>(json_object_size(element)));
    // jansson iterates an object's members in the order of the document;
    // the collection relies on it ("language" comes before "name").
    const char *key = json_object_iter_key(json_object_iter(element));
    while (key) {
        json_t *value = json_object_iter_value(json_object_key_to_iter(key));
        if (!value)
            break;
        print_json_indent(indent + 2);
        if (DumpOn())
            Printf("JSON Key: \"%s\"\n", key);
        mLastKey = key;
        print_json_aux(value, indent + 2);
        key = json_object_iter_key(
            json_object_iter_next(element, json_object_key_to_iter(key)));
    }
}

void print_json_array(json_t *element, int indent)
{
    size_t size = json_array_size(element);
    print_json_indent(indent);
    if (DumpOn())
        Printf("JSON Array mit %ld Elementen:\n", static_cast<long>(size));
    for (size_t i = 0; i < size; i++)
        print_json_aux(json_array_get(element, i), indent + 2);
}

void print_json_aux(json_t *element, int indent)
{
    if (!element)
        return;
    switch (json_typeof(element)) {
    case JSON_OBJECT:
        print_json_object(element, indent);
        break;
    case JSON_ARRAY:
        print_json_array(element, indent);
        break;
    case JSON_STRING:
        print_json_indent(indent);
        if (DumpOn())
            Printf("JSON String: \"%s\"\n", json_string_value(element));
        LangCollectString(json_string_value(element));
        break;
    case JSON_INTEGER:
        print_json_indent(indent);
        if (DumpOn()) // its low 32 bits, as a signed number
            Printf("JSON Integer: \"%ld\"\n",
                   static_cast<long>(static_cast<int32_t>(
                       static_cast<uint32_t>(json_integer_value(element)))));
        break;
    case JSON_REAL:
        print_json_indent(indent);
        if (DumpOn())
            Printf("JSON Real: \"%f\"\n", json_real_value(element));
        break;
    case JSON_TRUE:
        print_json_indent(indent);
        if (DumpOn())
            Printf("JSON True\n");
        break;
    case JSON_FALSE:
        print_json_indent(indent);
        if (DumpOn())
            Printf("JSON False\n");
        break;
    case JSON_NULL:
        print_json_indent(indent);
        if (DumpOn())
            Printf("JSON Null\n");
        break;
    default:
        if (DumpOn())
            Printf("unrecognized JSON type %d\n", static_cast<int>(json_typeof(element)));
        break;
    }
}
