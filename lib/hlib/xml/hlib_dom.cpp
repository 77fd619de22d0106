/*
 * Gives each function of the parser interface a body that ignores its arguments and returns null
 * where a pointer is due, so XMLData's imports end in HLIB_E_FAIL before reaching dom_free, and
 * callers must check results for null.
 */
#include "hlib_dom.h"

extern "C" {

dom_node* dom_parse_file_name(char const*) { return nullptr; }
dom_node* dom_parse_file(FILE*) { return nullptr; }
dom_node* dom_parse_buffer(char const*, unsigned int) { return nullptr; }
dom_node* dom_parse_chunked_data(char const*, unsigned int, int) { return nullptr; }
dom_node* dom_find_node(dom_node*, char const*) { return nullptr; }
dom_attr* dom_find_attr(dom_node*, char const*) { return nullptr; }
char* escape_xml(char const*) { return nullptr; }
char* escape_xml_r(char const*, char*, unsigned int) { return nullptr; }
char* unescape_xml(char const*) { return nullptr; }
char* unescape_xml_r(char const*, char*, unsigned int) { return nullptr; }
void dom_free(dom_node*) {}
void dom_attr_free(dom_attr*) {}
void dom_print(dom_node const*) {}

}  // extern "C"
