// A root's tag area and export-blob header: writing and reading headers and tags, the structure
// id, and byte-order conversion of tag and data areas.
#ifndef MMS_COLLECTIONTAGINFO_H
#define MMS_COLLECTIONTAGINFO_H

#include "hlib_defs.h"
#include "mms_ExportFormat.h"
#include "mms_SharedMemWrapper.h"

namespace MMS {

class CollectionTagInfo {
public:
    CollectionTagInfo();
    ~CollectionTagInfo() {}

    CollectionTagInfo(CollectionTagInfo const&) = delete;
    CollectionTagInfo& operator=(CollectionTagInfo const&) = delete;

    // At most 23 (11) characters, zero-filled; null clears.
    void setProjectName(char const* name);
    void setProjectVersion(char const* version);
    // Copy 24 (12) bytes; MMS_E_BADARG for a null out.
    [[nodiscard]] uint32 getProjectName(char* out) const;
    [[nodiscard]] uint32 getProjectVersion(char* out) const;

    // Frees an owned area and owns a zeroed one of size bytes; MMS_E_MISSING for size 0 or no
    // memory object, MMS_E_NOMEM when the allocation fails.
    [[nodiscard]] uint32 createMemoryArea(SharedMemWrapper* memory, uint32 size);
    [[nodiscard]] uint32 allocMemoryPool(SharedMemWrapper* memory, uint32 size) {
        return createMemoryArea(memory, size);
    }
    // The id of the tag area as it stands.
    uint32 createMD5();
    // An owned copy of tags and its id; MMS_E_BADARG for no tags or size 0, MMS_E_MISSING for no
    // memory object, MMS_E_NOMEM when the allocation fails.
    [[nodiscard]] uint32 restore(SharedMemWrapper* memory, void const* tags, uint32 size);
    // Another root's tag area, not owned, and its id; MMS_E_BADARG for no tags or size 0,
    // MMS_E_MISSING when this object owns an area.
    [[nodiscard]] uint32 joint(void* tags, uint32 size);
    // Frees an owned area (MMS_E_MISSING when it has no memory object), then forgets it.
    uint32 releaseMemoryPool(SharedMemWrapper* memory);
    // The same, but 0 when the memory object is missing.
    uint32 destroy(SharedMemWrapper* memory);

    uint8* getTagInfoPointer() const { return m_tags; }
    uint32 getTagInfoSize() const { return m_tagSize; }
    // Copies the 36-byte id; MMS_E_BADARG for a null out.
    [[nodiscard]] uint32 getUuid(char* out) const;
    // Both ids non-empty and their 36 bytes equal.
    [[nodiscard]] bool isSameUuid(char const* id) const;

    // A 48-byte "COL" tag in host order; MMS_E_MISSING for a null tag, MMS_E_BADARG for a bad name.
    [[nodiscard]] static uint32 appendCollectionTag(void* tag, char const* name, uint32 prmTagsSize,
                                                    uint32 childTagsSize, uint32 dataOffset, uint32 channelSize,
                                                    uint32 channels);
    // A 32-byte "PR" tag with the class of the type.
    [[nodiscard]] static uint32 appendParameterTag(void* tag, char const* name, uint16 elementSize, uint16 count,
                                                   uint32 type);
    // The class a "PR" tag carries for a parameter type code.
    [[nodiscard]] static uint8 dataTypeConverter(uint32 type);
    // Whether a "PR" tag's class is the class of a local type code.
    [[nodiscard]] static bool isSameImportDataType(void const* prmTag, uint32 type);

    // 48 + field 28 + field 32 of the host-order "COL" tag at offset; MMS_E_BADARG for a null out
    // (or a size beyond 32 bits), MMS_E_MISSING when no "COL" tag is there.
    [[nodiscard]] static uint32 getCollectionTagSize(uint32* out, void const* tags, uint32 offset);
    [[nodiscard]] static uint8* getCollectionTag(void* tags, uint32 offset);
    [[nodiscard]] static uint8* getParameterTag(void* tags, uint32 offset);
    // Copies the tag subtree at offset with data offset 0 and, when channels is non-zero, that
    // channel count.
    [[nodiscard]] static uint32 getCollectionTags(void* dest, void const* tags, uint32 offset, uint32 channels);

    // Writes the 88-byte header at the start of blob; the tag area must stand behind it.
    [[nodiscard]] uint32 getExportTagInfo(void* blob, uint32 tagSize, uint32 dataSize, uint8 order) const;
    // Reads and checks a header: min(byte 3, 88, length) bytes, the rest zero, converted to host
    // order; order 0 for host order, 1 for "LIT", 2 for "BIG". MMS_E_BADARG when malformed.
    [[nodiscard]] static uint32 readExportTagHeader(T_EXPORT_TAG* out, uint8* outOrder, void const* blob,
                                                    uint32 length);
    // Checks the blob whole; on success a foreign blob's header is rewritten in host order and
    // the areas are reported. A failing blob is left as it was. Every output may be null.
    [[nodiscard]] uint32 readImportData(bool* outSame, uint8** outTags, uint32* outTagSize, uint8** outData,
                                        uint32* outDataSize, uint8* outOrder, void* blob, uint32 length) const;
    // The same for a filter blob, which it does not change: 0 with empty outputs for a null blob.
    // Without outTags, outTagSize and outOrder the blob's id must be this root's (or, when this
    // root has none, its tag-area size this root's).
    [[nodiscard]] uint32 readImportFilterData(uint8 const** outTags, uint32* outTagSize, uint8 const** outData,
                                              uint32* outDataSize, uint8* outOrder, void const* blob,
                                              uint32 length) const;
    // One tag copied (at most 48 or 32 bytes, as its size byte says; the rest zero), its numbers
    // swapped when swap is set; MMS_E_BADARG for a null argument, a short input or a wrong magic.
    [[nodiscard]] static uint32 readCollTagInfo(T_COLLECTION_TAG* out, void const* tag, uint32 length, bool swap);
    [[nodiscard]] static uint32 readPrmTagInfo(T_PARAMETER_TAG* out, void const* tag, uint32 length, bool swap);

    static void endianCnvOfExportTagInfo(T_EXPORT_TAG* header);
    static void endianCnvOfCollTagInfo(void* tag);
    static void endianCnvOfPrmTagInfo(void* tag);
    // A swapped copy of one "PR" tag; MMS_E_BADARG for a null argument or fewer than 3 bytes.
    [[nodiscard]] static uint32 endianCnvOfPrmTag(T_PARAMETER_TAG* out, void const* tag, uint32 length);
    // Whether the option asks for the order the host does not have.
    [[nodiscard]] static bool isEndianConvert(uint8 order);
    // Host-order areas to the requested order (data first, then tags). The areas are checked
    // first and left unchanged when they fail: MMS_E_MISSING for tags shorter than one "COL" tag,
    // MMS_E_BADARG otherwise.
    [[nodiscard]] static uint32 endianCnvOfExportData(void* tags, uint32 tagSize, void* data, uint32 dataSize,
                                                      uint8 order);
    // Areas of the given foreign order to host order (tags first, then data), checked the same way.
    [[nodiscard]] static uint32 endianCnvOfImportData(void* tags, uint32 tagSize, void* data, uint32 dataSize,
                                                      uint8 order);
    // Whether everything after the blob tag's 48-byte header equals the local subtree after its.
    [[nodiscard]] static bool isChildTagMemcmp(void const* localTags, uint32 offset, void const* blobTag,
                                               uint32 blobTagSize);
    // Whether the blob's parameter tags equal the local ones of the "COL" tag at offset.
    [[nodiscard]] static bool isChildPrmTagMemcmp(void const* localTags, uint32 offset, void const* blobPrmTags,
                                                  uint32 size);

    // A joined area taken over: released with this object from now on.
    void adopt() { m_owned = true; }

private:
    bool m_owned;
    char m_name[24];
    char m_version[12];
    char m_uuid[36];
    uint8* m_tags;
    uint32 m_tagSize;
    bool m_bigEndian;
};

} // namespace MMS

#endif // MMS_COLLECTIONTAGINFO_H
