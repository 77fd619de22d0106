// Identity of a component instance in a parameter database.
#ifndef PDB_UNIQID_H
#define PDB_UNIQID_H

#include "hlib_defs.h"

namespace PDB {

class UniqId {
public:
    static constexpr uint32 kInvalid = 0xFFFFFFFFu;

    UniqId() : m_value(kInvalid) {}
    UniqId(unsigned int value) : m_value(value) {}
    // Four big-endian bytes; invalid when data is null or shorter than 4.
    UniqId(unsigned char const* data, unsigned int size);

    uint32 value() const { return m_value; }
    bool isValid() const { return m_value != kInvalid; }

    // 4 big-endian bytes; PDB_E_ARG with the value kept for a null or short buffer.
    HLIB_NODISCARD uint32 importData(unsigned char const* data, unsigned int size);
    // 4 big-endian bytes; PDB_E_ARG with nothing written for a null or short buffer.
    HLIB_NODISCARD uint32 exportData(unsigned char* buffer, unsigned int size) const;
    uint32 clear() {
        m_value = kInvalid;
        return 0;
    }

    bool operator==(UniqId const& o) const { return m_value == o.m_value; }
    bool operator!=(UniqId const& o) const { return m_value != o.m_value; }
    bool operator<(UniqId const& o) const { return m_value < o.m_value; }

private:
    uint32 m_value;
};

}  // namespace PDB

#endif  // PDB_UNIQID_H
