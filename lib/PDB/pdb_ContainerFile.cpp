/*
 * Makes and checks file names, tells whether a given piece of a parameter database exists, and
 * converts a block container to and from one memory image. An image is the top block, the wanted
 * inner blocks and the end block, packed one after another. Import walks the same order and uses
 * the block sizes to find each block's bytes again. Callbacks let the caller filter blocks on
 * export and build typed ones on import.
 */
#include "pdb_ContainerFile.h"

#include "fcache_FileAccessor.h"
#include "fcache_MBDFEndBlock.h"
#include "fcache_MBDFTopBlock.h"
#include "fsw_fileUtil.h"
#include "pdb_Defs.h"
#include "pdb_IParameterDB.h"
#include "pdb_Mutex.h"
#include "pdb_ParameterDBCollection.h"
#include "pdb_ParameterInfo.h"

#include <cstring>

namespace PDB {

namespace {

const char kHexChar[] = "0123456789ABCDEF";

bool hasTagPrefix(std::string const& tag, char const* prefix) {
    return tag.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

uint32 makeUuidFileName(std::string& out, std::string const& extension) {
    out.clear();
    unsigned char uuid[FILE_UUID_SIZE] = {};
    if (HLIB_FAILED(file_getUuid(uuid, sizeof uuid))) {
        return PDB_E_FAIL;
    }
    // Each byte gives two digits, high half first: 0x3F becomes "3F". The extension is passed
    // without its dot.
    for (unsigned char b : uuid) {
        out += kHexChar[b >> 4];
        out += kHexChar[b & 0x0F];
    }
    if (!extension.empty()) {
        out += "." + extension;
    }
    if (!FILECACHE::FileAccessor::isFileNameValid(out.c_str())) {
        out.clear();
        return PDB_E_FAIL;
    }
    return PDB_OK;
}

bool isPlainFileName(char const* name) {
    if (name == nullptr || *name == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return false;
    }
    // Both separators are refused on every platform, so a name with a path in it fails.
    if (std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr) {
        return false;
    }
    return FILECACHE::FileAccessor::isFileNameValid(name);
}

bool contentsPiecePresent(uint32 kind, std::string const& pdbName, UniqId const& uid, std::string const& address,
                          uint32 x, uint32 y) {
    // Each kind includes the checks of the lower ones: 0 asks for the database, 1 for the
    // component, 2 for the address, 3 for the position. For x and y, 0xFFFFFFFF passes whatever
    // the size.
    constexpr uint32 kAll = 0xFFFFFFFFu;
    IParameterDB const* db = findPDB(pdbName, gPDBCollection);
    if (db == nullptr || kind > 3) {
        return false;
    }
    if (kind == 0) {
        return true;
    }
    // Held from the index look-up to the return, so that the index and the info read with it
    // belong together.
    MutexReadLocker lock(*db);
    uint32 const c = db->getComponentIndex(uid);
    if (!db->_getComponent(c).isValid()) {
        return false;
    }
    if (kind == 1) {
        return true;
    }
    ParameterInfo const& info = db->paramInfo(c, db->getAddressIndex(uid, address.c_str()));
    if (!info.isValid()) {
        return false;
    }
    if (kind == 2) {
        return true;
    }
    auto inside = [](uint32 v, uint32 size) { return v == kAll || v < size; };
    return inside(x, info.xSize()) && inside(y, info.ySize());
}

uint32 exportContainerImage(FILECACHE::MBDF const& container, void* buffer, unsigned int size,
                            ImageBlockFilter const& wanted) {
    uint8* out = static_cast<uint8*>(buffer);
    uint64 pos = 0;
    auto put = [&](FILECACHE::MBDFAbstractBlock const& b) {
        uint64 const length = b.size();
        // pos never exceeds size, so the subtraction cannot wrap: with size 100 and pos 80, a
        // block of 24 is refused before a byte of it is written.
        if (!b.isValid() || length > size - pos) {
            return false;
        }
        unsigned const option = b.optionSize(false);
        unsigned const data = b.dataSize(false);
        std::memcpy(out + pos, b.fixedHeader().bytes, FILECACHE::MBDFAbstractBlock::HEADER_SIZE);
        if (option != 0) {
            std::memcpy(out + pos + FILECACHE::MBDFAbstractBlock::HEADER_SIZE, b.option(), option);
        }
        if (data != 0) {
            std::memcpy(out + pos + FILECACHE::MBDFAbstractBlock::HEADER_SIZE + b.optionSize(true), b.data(), data);
        }
        pos += length;
        return true;
    };
    if (!put(container.topBlock())) {
        return PDB_E_FAIL;
    }
    for (FILECACHE::MBDF::const_iterator it = container.begin(); it != container.end(); ++it) {
        if (wanted(container, it) && !put(container.block(it))) {
            return PDB_E_FAIL;
        }
    }
    return put(container.endBlock()) ? PDB_OK : PDB_E_FAIL;
}

uint32 importContainerImage(FILECACHE::MBDF& container, void const* data, unsigned int size,
                            ImageBlockAdder const& addTyped) {
    (void)container.clear();
    // Every block made through the factory of its tag, as a file read makes it: only then is it
    // found again by its class.
    FILECACHE::MBDF image;
    // This first reading splits the data into blocks; the loop then decides what each one becomes
    // in container.
    if (HLIB_FAILED(image.readBynaryData(static_cast<unsigned char const*>(data), size))) {
        return PDB_E_FAIL;
    }
    unsigned char const* bytes = static_cast<unsigned char const*>(data);
    uint64 pos = 0;
    bool ended = false;
    bool topSeen = false;
    for (FILECACHE::MBDF::const_iterator it = image.begin(); it != image.end() && !ended; ++it) {
        FILECACHE::MBDFAbstractBlock const& b = image.block(it);
        std::string const tag = b.blockTag();
        uint32 r = PDB_OK;
        unsigned used = 0;
        // Only the first block with the top tag's prefix fills the top block; a later one is
        // treated like an ordinary block.
        if (hasTagPrefix(tag, FILECACHE::MBDFTopBlock::TAG) && !topSeen) {
            r = container.topBlock().importData(bytes + pos, static_cast<unsigned>(size - pos), used);
            topSeen = true;
        } else if (tag == FILECACHE::MBDFEndBlock::TAG) {
            r = container.endBlock().importData(bytes + pos, static_cast<unsigned>(size - pos), used);
            ended = true;
        } else if (!addTyped(container, image, it, r)) {
            // addTyped declined the block, so it is added as image holds it.
            r = container.addBlock(FILECACHE::MBDF::BLOCKINDEX_TAIL, b);
        }
        if (HLIB_FAILED(r)) {
            (void)container.clear();
            return PDB_E_FAIL;
        }
        // Follows the block sizes, so that importData starts at the current block's own bytes.
        pos += b.size();
    }
    // Data without an end block is refused, and container is emptied so that no partial result
    // remains.
    if (!ended) {
        (void)container.clear();
        return PDB_E_FAIL;
    }
    return PDB_OK;
}

}  // namespace PDB
