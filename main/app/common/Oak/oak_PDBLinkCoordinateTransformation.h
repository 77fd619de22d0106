// Logical and physical object positions: one plane and one height converter per space, the link
// handlers that rebuild them and keep both positions consistent, and the accessors through which
// link handlers read and write the parameter of a link entry.
#ifndef OAK_PDBLINKCOORDINATETRANSFORMATION_H
#define OAK_PDBLINKCOORDINATETRANSFORMATION_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "oak_OakXwConverter.h"
#include "oak_PDBLink.h"
#include "pdb_AddressId.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace OAK {

// Entries of the object link table that the positions use.
namespace PositionCategory {
constexpr CATEGORY_OF_LinkPrm Pair = CATEGORY_OF_LinkPrm(10);
constexpr CATEGORY_OF_LinkPrm PhysicalPosition = CATEGORY_OF_LinkPrm(21);
constexpr CATEGORY_OF_LinkPrm LogicalPosition = CATEGORY_OF_LinkPrm(22);
constexpr CATEGORY_OF_LinkPrm LogicalPositionInternal = CATEGORY_OF_LinkPrm(23);
constexpr CATEGORY_OF_LinkPrm SpacePosition = CATEGORY_OF_LinkPrm(61);
constexpr CATEGORY_OF_LinkPrm SpaceCenter = CATEGORY_OF_LinkPrm(62);
constexpr CATEGORY_OF_LinkPrm SpaceHeight = CATEGORY_OF_LinkPrm(63);
constexpr CATEGORY_OF_LinkPrm ObjectZone = CATEGORY_OF_LinkPrm(64);
}  // namespace PositionCategory

constexpr uint32 kSpaceCount = 32;
constexpr uint32 kSpaceOutlinePoints = 16;

// The normalized outline points, clockwise round the unit square from its top-left corner.
extern xw::Vector2 const NormalizedPoint[kSpaceOutlinePoints];

// The converters of one space; the pairs hold the space in metres.
class PDBLinkConverter {
public:
    PDBLinkConverter();
    virtual ~PDBLinkConverter();
    PDBLinkConverter(PDBLinkConverter const&) = delete;
    PDBLinkConverter& operator=(PDBLinkConverter const&) = delete;

    // Fresh empty converters; the pairs keep their values.
    uint32 clear();
    uint32 setPointWidth(uint32 i, HVariant const& x, HVariant const& y);
    uint32 setPointCenter(HVariant const& x, HVariant const& y);
    uint32 setPointHeight(uint32 i, HVariant const& h);
    uint32 updateWidth();
    uint32 updateHeight();
    // Plane and heights; bit 31 set when the heights could not be built.
    uint32 update();
    uint32 toPhysical_Horizontal(xw::Vector2 const& n, xw::Vector2& p) const;
    uint32 toNormalized_Horizontal(xw::Vector2 const& p, xw::Vector2& n) const;
    uint32 toPhysical_Vertical(float const& n, float& p) const;
    uint32 toNormalized_Vertical(float const& p, float& n) const;

    std::unique_ptr<xw::HorizontalConvertPair[]> pointWidth;
    std::unique_ptr<xw::VerticalConvertPair[]> pointHeight;
    std::unique_ptr<xw::HorizontalConvertPair> pointCenter;
    std::unique_ptr<xw::HorizontalConverter> horizontalConverter;
    std::unique_ptr<xw::VerticalConverter> verticalConverter;
};

// One converter per space; index = zone - 1.
class PDBLinkConverterList {
public:
    PDBLinkConverterList();
    virtual ~PDBLinkConverterList() = default;
    PDBLinkConverterList(PDBLinkConverterList const&) = delete;
    PDBLinkConverterList& operator=(PDBLinkConverterList const&) = delete;

    // null for a space above 31 or a converter that could not be made.
    [[nodiscard]] PDBLinkConverter* getConverter(uint32 space) const;

private:
    std::array<std::unique_ptr<PDBLinkConverter>, kSpaceCount> m_converters;
};

// The handlers of the space and zone entries.
class PDBLinkCoordinateTransformation {
public:
    explicit PDBLinkCoordinateTransformation(PDBLinkConverterList* list) : converterList(list) {}
    virtual ~PDBLinkCoordinateTransformation() = default;

    // Space outline, centre and heights: refuses a point that coincides with one of the space,
    // stores the values, rebuilds the space and recomputes its objects' logical positions.
    uint32 linkPrmSpace(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                        uint32 y, std::vector<HVariant> const& values, uint8 factor);
    // Zone: stores it and recomputes the object's logical positions from its physical one.
    uint32 linkPrmZone(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& written, uint32 x,
                       uint32 y, std::vector<HVariant> const& values, uint8 factor);
    // Refresh: every space and every object's logical positions; a scene recall does nothing.
    uint32 update(LinkPrmMap const& links, LinkPrmEntry const& entry, PDB::AddressId const& address,
                  CATEGORY_OF_LinkUpdateFactor factor);
    // Rebuilds one space from the database under the component database's write lock.
    uint32 linkPrmSpaceInternal(LinkPrmMap const& links, uint32 space);

    PDBLinkConverterList* converterList;
};

// Entry-map accessors: the parameter of an entry by the indexes cached in its address.
// A missing entry reads 0 with out unchanged.
uint32 getVariant(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y, HVariant& out,
                  uint32 element = 0);
// Elements 0..count-1 of category at (x, y), each as getVariant reads it, under one hold of the
// read lock; results[i] each one's answer.
void getElements(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y, HVariant* out,
                 uint32 count, uint32* results);
// A missing entry writes nothing and answers 0.
uint32 setVariant(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y, HVariant const& value,
                  uint8 factor);
// values[i] to element first + i of component c at (x, y), each as oakpdb_setVariantWithAtomic
// writes it (read, compare, write), results[i] its answer. An atomic element's siblings are marked
// dirty once for the whole call instead of after each element: a pass holds the write lock, so no
// reader sees the difference, and the marks' flags and factors end the same; a sibling that this
// call stored itself already has them and is not marked again. stored: the elements'
// values as the caller read them (each read answering 0) under the lock it still holds, or null.
void setElementsWithAtomic(uint32 c, uint32 first, uint32 x, uint32 y, HVariant const* values, size_t count,
                           uint8 factor, uint32* results, HVariant const* stored = nullptr);
// values[i] to element i, every one written; the last result; 0 for a missing entry or no values.
uint32 setVariantList(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y,
                      std::vector<HVariant> const& values, uint8 factor);

// Position accessors. out holds exactly three values; a missing entry is a failure here.
uint32 getPrmXYZ(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y,
                 std::vector<HVariant>& out);
// The stored centimetres as float metres; out unchanged on failure.
uint32 getPrmPhysicalXYZ(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y,
                         std::vector<HVariant>& out);
uint32 intcm_to_floatm(std::vector<HVariant> const& in, std::vector<HVariant>& out);
// Float metres to signed centimetres rounded half away from zero, saturated to 32 bits;
// 0x80000000 with out unchanged for a value that is not finite.
uint32 floatm_to_intcm(std::vector<HVariant> const& in, std::vector<HVariant>& out);
// Nothing is written unless every value converts.
uint32 setPrmPhysicalXYZ(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y,
                         std::vector<HVariant> const& values, uint8 factor);
uint32 setPrmLogicalXYZ(LinkPrmMap const& links, CATEGORY_OF_LinkPrm category, uint32 x, uint32 y,
                        std::vector<HVariant> const& values, uint8 factor, HVariant const* stored = nullptr);
uint32 setPrmLogicalBothClipAndNonClip(LinkPrmMap const& links, std::vector<HVariant> const& values, uint32 ch,
                                       uint8 factor);
// zone - 1 of object ch; 0x80000000 for zone 0.
uint32 getZoneNo(LinkPrmMap const& links, uint32 ch, uint32& zoneIndex);
uint32 show(std::string const& text, std::vector<HVariant> const& values);
uint32 getOBASpacePosition(LinkPrmMap const& links, uint32 space, HVariant out[kSpaceOutlinePoints][2]);
uint32 getOBASpaceCenter(LinkPrmMap const& links, uint32 space, HVariant out[2]);
bool isSameXY(HVariant const point[2], std::vector<HVariant> const& values);
// 0x80000000 when values[0..1] equal an outline point or the centre of the space.
uint32 canSetPositionTo(LinkPrmMap const& links, std::vector<HVariant> const& values, uint32 space);

// Conversions of one object's (x, y, z). A result that is not finite fails, output unchanged.
uint32 linkPrmLogicalToPhysicalInternalXYZ(LinkPrmMap const& links, PDBLinkConverter* converter,
                                           std::vector<HVariant> const& logical, std::vector<HVariant>& physical);
uint32 linkPrmPhysicalToLogicalInternalXYZ(LinkPrmMap const& links, PDBLinkConverter* converter,
                                           std::vector<HVariant> const& physical, std::vector<HVariant>& logical);
// Through the space of object ch's zone.
uint32 toPhysical(PDBLinkConverterList* list, LinkPrmMap const& links, std::vector<HVariant> const& logical,
                  std::vector<HVariant>& physical, uint32 ch);
uint32 toLogical(PDBLinkConverterList* list, LinkPrmMap const& links, std::vector<HVariant> const& physical,
                 std::vector<HVariant>& logical, uint32 ch);
uint32 toLogicalWithPhysicalInt(PDBLinkConverterList* list, LinkPrmMap const& links,
                                std::vector<HVariant> const& physicalCm, std::vector<HVariant>& logical, uint32 ch);
// The physical position of object x from a logical one.
uint32 linkPrmLogicalToPhysicalInternal(PDBLinkConverterList* list, LinkPrmMap const& links,
                                        PDB::AddressId const& written, uint32 x, uint32 y,
                                        std::vector<HVariant> const& logical, uint8 factor);
// Stores the logical position in written, then the physical one; 1 when done.
uint32 linkPrmLogicalToPhysical(PDBLinkConverterList* list, LinkPrmMap const& links, PDB::AddressId const& written,
                                uint32 x, uint32 y, std::vector<HVariant> const& logical, uint8 factor);
// Both logical positions of object ch from its stored physical one.
uint32 updateLogicalFromPhysicalForOBA(PDBLinkConverterList* list, LinkPrmMap const& links, uint32 ch);
uint32 linkPrmPhysicalToLogical(PDBLinkConverterList* list, LinkPrmMap const& links, uint32 ch);
// Stores the physical position in written, then both logical ones; 1 when done.
uint32 linkPrmPhysicalToLogicalWithSet(PDBLinkConverterList* list, LinkPrmMap const& links,
                                       PDB::AddressId const& written, uint32 x, uint32 y,
                                       std::vector<HVariant> const& physical, uint8 factor);
// Every object, or those of one zone index; the result of the last object's step.
uint32 updateLogicalFromPhysical(PDBLinkConverterList* list, LinkPrmMap const& links, bool all, uint32 zoneIndex);

}  // namespace OAK

#endif  // OAK_PDBLINKCOORDINATETRANSFORMATION_H
