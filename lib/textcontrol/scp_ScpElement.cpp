/*
 * Implements the tag and set flag common to the elements, and the list that groups them. The list
 * holds bare pointers, so its elements must outlive it.
 */
#include "scp_ScpElement.h"

#include <string.h>

namespace SCP {

int ScpDebugOutput(const char*, ...) { return 0; }

int ScpWDebugOutput(const wchar_t*, ...) { return 0; }

uint32 ScpElement::clear() {
    m_isSet = false;
    return HLIB_OK;
}

uint32 ScpElement::initialize(const char* tag) {
    m_pTag = tag;
    // The call is virtual, so a derived element drops its value here too.
    return clear();
}

uint32 ScpElementList::append(ScpElement& element, unsigned char flags) {
    if (m_count >= kCapacity) return HLIB_E_ARG;
    m_pElements[m_count] = &element;
    m_flags[m_count] = flags;
    ++m_count;
    return HLIB_OK;
}

// The result for no match is beyond any valid index, so at() answers null for it.
uint32 ScpElementList::find(const char* tag) const {
    if (tag == nullptr) return 0xFFFFFFFFu;
    for (unsigned int i = 0; i < m_count; ++i) {
        const char* t = m_pElements[i]->getTag();
        if (t != nullptr && strcmp(t, tag) == 0) return i;
    }
    return 0xFFFFFFFFu;
}

// The entries stay in the list; only the elements' contents are reset.
void ScpElementList::clear() {
    for (unsigned int i = 0; i < m_count; ++i) (void)m_pElements[i]->clear();
}

}  // namespace SCP
