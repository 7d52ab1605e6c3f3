// The walk over a parsed JSON document, with its debug dump.
#pragma once

#include <jansson.h>

extern const char *mLastKey;

void print_json_aux(json_t *element, int indent);
void print_json_object(json_t *element, int indent);
void print_json_array(json_t *element, int indent);
void print_json_indent(int indent);
