// Container file in memory: top block, data blocks and end block; reading, writing and parsing.
#ifndef FCACHE_MBDF_H
#define FCACHE_MBDF_H

#include "fcache_FileAccessor.h"
#include "fcache_MBDFAbstractBlock.h"
#include "fcache_MBDFEndBlock.h"
#include "fcache_MBDFNullBlock.h"
#include "fcache_MBDFTopBlock.h"
#include "hlib_defs.h"

#include <list>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace FILECACHE {

class IMBDFObserver {
public:
    enum ProgressType : uint32 { PROGRESS_READ = 0, PROGRESS_WRITE = 1 };

    virtual ~IMBDFObserver() = default;
    // final is true on the last call of an operation, finished or stopped.
    virtual void onMBDFProgressChanged(ProgressType type, unsigned pos, unsigned total, const char* path,
                                       const char* message, bool final) = 0;
    virtual void onMBDFErrorOccurred(ProgressType type, const char* path, unsigned error) = 0;
};

class DummyMBDFObserver : public IMBDFObserver {
public:
    void onMBDFProgressChanged(ProgressType, unsigned, unsigned, const char*, const char*, bool) override {}
    void onMBDFErrorOccurred(ProgressType, const char*, unsigned) override {}
};

class MBDF {
public:
    typedef std::list<MBDFAbstractBlock*> BlockList;
    typedef BlockList::iterator iterator;
    typedef BlockList::const_iterator const_iterator;
    typedef MBDFAbstractBlock::FixedHeader FixedHeader;

    static constexpr uint32 BLOCKINDEX_TAIL = 0xFFFFFFFFu;

    MBDF();
    MBDF(const MBDF&) = delete;
    MBDF& operator=(const MBDF&) = delete;
    virtual ~MBDF();

    virtual bool isValid() const;
    HLIB_NODISCARD virtual uint32 refresh();
    // blockLimit 0 reads every block; a stop through the flag reports "Aborted." and returns 0.
    HLIB_NODISCARD virtual uint32 readAll(const char* path, bool loadData, bool volatile* stop,
                                          IMBDFObserver* observer, unsigned blockLimit);
    HLIB_NODISCARD virtual uint32 writeAll(const char* path, bool volatile* stop, IMBDFObserver* observer,
                                           bool sync);
    // Every block of the image, top and end included, goes into the list of data blocks.
    HLIB_NODISCARD virtual uint32 readBynaryData(const unsigned char* data, unsigned len);

    uint32 clear();
    HLIB_NODISCARD uint32 initialize(const char* fileType, const char* productName, unsigned productVersion,
                                     const unsigned char* uuid, unsigned uuidSize);

    bool isSameProductName(const char* s) const;
    bool isSameFileType(const char* s) const;
    bool isSameUUID(const unsigned char* p, unsigned n) const;
    bool isDataCached() const;
    bool isBlockSearchAborted() const { return m_blockSearchAborted; }

    std::string fileType() const { return m_top.blockSubTag(); }
    std::string productName() const { return m_top.productName(); }
    unsigned productVersion() const { return m_top.productVersion(); }
    const unsigned char* uuid() const { return m_top.uuid(); }
    unsigned uuidSize() const { return m_top.uuidSize(); }
    HLIB_NODISCARD uint32 setOption(const void* p, unsigned n) { return m_top.setOption(p, n); }
    const unsigned char* option() const { return m_top.option(); }
    unsigned optionSize() const { return m_top.optionSize(); }
    // Bytes that writeAll produces; 0 for a container that is not valid.
    uint64 size() const;

    iterator begin() { return m_blocks.begin(); }
    iterator end() { return m_blocks.end(); }
    const_iterator begin() const { return m_blocks.begin(); }
    const_iterator end() const { return m_blocks.end(); }
    iterator blockIt(unsigned i);
    MBDFAbstractBlock& block(const_iterator it) const;
    unsigned blockNum() const { return static_cast<unsigned>(m_blocks.size()); }
    MBDFTopBlock& topBlock() { return m_top; }
    const MBDFTopBlock& topBlock() const { return m_top; }
    MBDFEndBlock& endBlock() { return m_end; }
    const MBDFEndBlock& endBlock() const { return m_end; }

    // Stores a copy of src before data block index (appends for BLOCKINDEX_TAIL or past the end).
    template <class Kind>
    HLIB_NODISCARD uint32 addBlock(unsigned index, const Kind& src);
    // The same, taking src's buffers over instead of copying them; src is left cleared.
    template <class Kind>
        requires(!std::is_lvalue_reference_v<Kind>)
    HLIB_NODISCARD uint32 addBlock(unsigned index, Kind&& src);
    // The block as Kind when it was made as that kind and carries the kind's registered tag.
    template <class Kind>
    Kind* blockPtr(const_iterator it) const;
    template <class Kind>
    iterator find(iterator from, const char* subTag);

    HLIB_NODISCARD uint32 removeBlock(iterator it);
    uint64 offset(const_iterator it) const;
    HLIB_NODISCARD uint32 cacheBlock(const_iterator it, FileAccessor* accessor);
    HLIB_NODISCARD uint32 uncacheBlock(const_iterator it);
    // Leaves accessor open on the recorded file at the block's header.
    HLIB_NODISCARD uint32 blockAccessor(FileAccessor* accessor, const_iterator it) const;

    HLIB_NODISCARD uint32 readFile(const char* path, bool loadData, bool volatile* stop, IMBDFObserver* observer,
                                   bool checkFirst, unsigned blockLimit);
    // The file is replaced only when every block was written; a failure or stop leaves the old one.
    HLIB_NODISCARD uint32 writeFile(const char* path, bool volatile* stop, IMBDFObserver* observer, bool sync);

    static bool checkStopFlag(bool volatile* flag) { return flag != nullptr && *flag; }
    HLIB_NODISCARD static uint32 addFactory(const char* tag, IMBDFBlockFactory& factory);
    // Registers one static factory of Kind under tag on the first call; 0.
    template <class Kind>
    static uint32 installKind(const char* tag);
    static bool checkValidity(FileAccessor& f, unsigned fileSize);
    static bool checkValidity(const char* path);
    static bool checkBlockValidity(std::string& tag, FixedHeader& header);
    static std::string makeFullPath(const char* dir, const char* name);

private:
    typedef std::map<std::string, IMBDFBlockFactory*> FactoryMap;
    // The tag registry, process-wide; built on first use so registration order across files is safe.
    static FactoryMap& m_FactoryMap();
    // Guards the registry: registration takes it exclusively, every look-up shared.
    static std::shared_mutex& factoryLock();
    // The factory registered for a tag-area key, or null.
    static IMBDFBlockFactory* findFactory(const std::string& key);
    static void reportCreateFailure(unsigned line);
    // The debug-break line of a copy that addBlock cannot allocate: fixed, because users of the
    // container match on it, wherever the template happens to sit in this header.
    static constexpr unsigned ADD_BLOCK_BREAK_LINE = 227;
    HLIB_NODISCARD uint32 insertBlock(unsigned index, MBDFAbstractBlock* block);
    void destroyBlocks();
    template <class Kind>
    static bool isKind(const MBDFAbstractBlock* b);

    BlockList m_blocks;
    MBDFTopBlock m_top;
    MBDFEndBlock m_end;
    std::string m_path;
    bool m_blockSearchAborted = false;
};

template <class Kind>
uint32 MBDF::installKind(const char* tag) {
    static MBDFBlockFactory<Kind> factory;
    // Function-local static initialisation runs once even when threads race to it.
    static const uint32 installed = addFactory(tag, factory);
    (void)installed;
    return MBDF_OK;
}

template <class Kind>
bool MBDF::isKind(const MBDFAbstractBlock* b) {
    if (b == nullptr || b->isNull() || typeid(*b) != typeid(Kind)) {
        return false;
    }
    std::shared_lock<std::shared_mutex> lock(factoryLock());
    for (const auto& entry : m_FactoryMap()) {
        if (dynamic_cast<MBDFBlockFactory<Kind>*>(entry.second) != nullptr) {
            return b->blockTag() == entry.first;
        }
    }
    return true;
}

template <class Kind>
uint32 MBDF::addBlock(unsigned index, const Kind& src) {
    Kind* copy = new (std::nothrow) Kind();
    if (copy == nullptr) {
        reportCreateFailure(ADD_BLOCK_BREAK_LINE);
        return MBDF_E_NOMEM;
    }
    *copy = src;
    if ((src.option() != nullptr && copy->option() == nullptr) || (src.data() != nullptr && copy->data() == nullptr)) {
        delete copy;
        return MBDF_E_NOMEM;
    }
    return insertBlock(index, copy);
}

template <class Kind>
    requires(!std::is_lvalue_reference_v<Kind>)
uint32 MBDF::addBlock(unsigned index, Kind&& src) {
    Kind* taken = new (std::nothrow) Kind(std::move(src));
    if (taken == nullptr) {
        reportCreateFailure(ADD_BLOCK_BREAK_LINE);
        return MBDF_E_NOMEM;
    }
    return insertBlock(index, taken);
}

template <class Kind>
Kind* MBDF::blockPtr(const_iterator it) const {
    if (it == m_blocks.end() || !isKind<Kind>(*it)) {
        return nullptr;
    }
    return static_cast<Kind*>(*it);
}

template <class Kind>
MBDF::iterator MBDF::find(iterator from, const char* subTag) {
    for (iterator it = from; it != m_blocks.end(); ++it) {
        if (isKind<Kind>(*it) && (subTag == nullptr || (*it)->blockSubTag() == subTag)) {
            return it;
        }
    }
    return m_blocks.end();
}

}  // namespace FILECACHE

#endif  // FCACHE_MBDF_H
