// Document parser interface of the XML tree. This system has no parser behind it: every parse
// yields no document and the helpers return null or do nothing.
#ifndef HLIB_DOM_H
#define HLIB_DOM_H

#include <stdio.h>

#include "hlib_defs.h"

HLIB_EXTERN_C_BEGIN

typedef struct dom_attr {
    char* name;
    char* value;
    struct dom_attr* next;
} dom_attr;

// A parsed element; a document is the list of its root elements linked through next.
typedef struct dom_node {
    char* name;
    dom_attr* attrs;
    char* text;
    struct dom_node* children;
    struct dom_node* next;
} dom_node;

dom_node* dom_parse_file_name(char const* path);
dom_node* dom_parse_file(FILE* file);
dom_node* dom_parse_buffer(char const* data, unsigned int size);
dom_node* dom_parse_chunked_data(char const* data, unsigned int size, int last);
dom_node* dom_find_node(dom_node* from, char const* name);
dom_attr* dom_find_attr(dom_node* node, char const* name);
char* escape_xml(char const* text);
char* escape_xml_r(char const* text, char* buf, unsigned int size);
char* unescape_xml(char const* text);
char* unescape_xml_r(char const* text, char* buf, unsigned int size);
void dom_free(dom_node* document);
void dom_attr_free(dom_attr* attr);
void dom_print(dom_node const* document);

HLIB_EXTERN_C_END

#endif  // HLIB_DOM_H
