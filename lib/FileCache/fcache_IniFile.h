// INI settings file: sections, keys and values parsed into an ordered table and written back whole.
#ifndef FCACHE_INIFILE_H
#define FCACHE_INIFILE_H

#include "fcache_VDirTreeItem.h"
#include "hlib_defs.h"

#include <map>
#include <string>

namespace FILECACHE {

class IniFile : public VDirTreeItem {
public:
    static constexpr uint32 E_INI = 0x80000000u;

    struct ItemKey {
        ItemKey(const char* s, const char* k) : section(s != nullptr ? s : ""), key(k != nullptr ? k : "") {}
        std::string section;
        std::string key;
    };
    // Section, then key; bytes compared unsigned, case-sensitive, a prefix first.
    struct cmpKey {
        bool operator()(const ItemKey& a, const ItemKey& b) const {
            int c = a.section.compare(b.section);
            return c != 0 ? c < 0 : a.key.compare(b.key) < 0;
        }
    };
    struct IniItem {
        const char* section;
        const char* key;
        std::string value;
    };
    enum DecodeStatus : uint32 {
        DECODE_LINE_START = 0,
        DECODE_SECTION = 1,
        DECODE_AFTER_SECTION = 2,
        DECODE_KEY = 3,
        DECODE_VALUE = 4,
        DECODE_COMMENT = 5,
    };
    typedef std::map<ItemKey, std::string, cmpKey> Entries;
    typedef Entries::const_iterator const_iterator;

    IniFile() = default;
    ~IniFile() override = default;

    uint32 initialize(const char* path, ItemType type, const char* name, bool create) override;
    HLIB_NODISCARD uint32 open(FileAccessor::OpenMode mode) override;
    uint32 close() override;
    HLIB_NODISCARD uint32 read(void* buf, unsigned size, unsigned* count) const override;
    HLIB_NODISCARD uint32 write(const void* buf, unsigned size, unsigned* count) const override;
    HLIB_NODISCARD uint32 seek(FileAccessor::SeekOrigin origin, int offset) const override;
    uint32 tell() const override;
    uint32 refresh() override;

    // Replaces every entry by the file's content. After a failure the entries hold what was read
    // before it, and writeAll refuses until a later readAll succeeds or clear() is called.
    HLIB_NODISCARD virtual uint32 readAll();
    // Replaces the file crash-safely: a temporary file beside it is renamed over it only when
    // every write, the flush and the close succeeded.
    HLIB_NODISCARD virtual uint32 writeAll(bool withBOM);

    const char* item(const char* section, const char* key, const char* defaultValue) const;
    bool isExist(const char* section, const char* key) const;
    HLIB_NODISCARD uint32 addItem(const char* section, const char* key, const char* value);
    HLIB_NODISCARD uint32 addItem(const IniItem& item);
    HLIB_NODISCARD uint32 removeItem(const char* section, const char* key);
    uint32 clear();
    // True after a failed readAll, until a successful one or clear().
    bool isLoadFailed() const { return m_loadFailed; }

    const_iterator begin() const { return m_entries.begin(); }
    const_iterator end() const { return m_entries.end(); }

private:
    struct Decoder;

    Entries m_entries;
    bool m_loadFailed = false;
};

}  // namespace FILECACHE

#endif  // FCACHE_INIFILE_H
