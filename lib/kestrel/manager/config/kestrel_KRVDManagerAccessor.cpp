/*
 * Gives a component access to its parameters, coefficients, meters and files. initialize() binds
 * it to one database and four array tables and takes the component's parameters into m_params,
 * from which the parameter getters read. The setters go the other way, straight to the database; a
 * changed value reaches m_params through reflectChangedParameter(). Coefficients and meters bypass
 * the database and use the tables directly. File names are first mapped to real paths, and files
 * open for reading only.
 */
#include "kestrel_KRVDManagerAccessor.h"

#include "fsw.h"
#include "hlib_cfg.h"
#include "hlib_string.h"
#include "info_BasaltProductInfo.h"
#include "kestrel_ConvertPDBValue.h"
#include "pdb_Mutex.h"

#include <cstring>

namespace KESTREL {

namespace {

constexpr const char* kSrc = "lib/kestrel/manager/config/kestrel_KRVDManagerAccessor";

constexpr uint32 kFail = 0x80000000u;
// The file functions' own failure code, distinct from the plain kFail of the parameter functions.
constexpr uint32 kFileFail = 0x8000FFFFu;
constexpr uint8 kFactor = 255;
// What a gain-reduction meter shows with nothing to read: no reduction.
constexpr uint8 kGRNone = 254;
// Nothing of the host writes component files, and componentFileWrite writes nothing: an open
// that could create, empty or extend a file would lose its data.
constexpr uint32 kWriteModes = FSW_WRITE | FSW_APPEND | FSW_CREATE;

constexpr char kFixedPrefix[] = "/fixed/";
constexpr char kFreePrefix[] = "/free/";

// A text shorter than the prefix differs at its terminator, where strncmp stops, so nothing past
// its end is read.
bool startsWith(char const* text, char const* prefix, size_t length) {
    return std::strncmp(text, prefix, length) == 0;
}

} // namespace

// Leaves the accessor unbound: without tables the coefficient getters return 0, and without a
// database the parameter setters report and fail.
KRVDManagerAccessor::KRVDManagerAccessor()
    : m_uniqID(kNotInitialized), m_componentIndex(0), m_numX(0), m_numY(0), m_coefArrays(nullptr),
      m_meterRawArrays(nullptr), m_meterCurrentArrays(nullptr), m_meterHoldArrays(nullptr), m_db(nullptr) {}

KRVDManagerAccessor::~KRVDManagerAccessor() = default;

// Looks up the component by ID, so it must already be in db. The database and the tables are kept
// by address and remain the caller's.
uint32 KRVDManagerAccessor::initialize(uint32 uniqID, uint32 numX, uint32 numY,
                                       PARRAY::ArrayAccessorForServer& coefArrays,
                                       PARRAY::ArrayAccessorForServer& meterRawArrays,
                                       PARRAY::ArrayAccessorForServer& meterCurrentArrays,
                                       PARRAY::ArrayAccessorForServer& meterHoldArrays,
                                       PDB::IParameterDB& db) {
    m_db = &db;
    {
        // One read lock covers both the index lookup and the fetch that uses the index. Without
        // it, a change to the database in between could make the index point elsewhere. The inner
        // braces release the lock before the rest of the setup.
        PDB::MutexReadLocker guard(db);
        m_componentIndex = db.getComponentIndex(PDB::UniqId(uniqID));
        m_params = db._getComponent(m_componentIndex);
    }
    m_uniqID = uniqID;
    m_numX = numX;
    m_numY = numY;
    m_coefArrays = &coefArrays;
    m_meterRawArrays = &meterRawArrays;
    m_meterCurrentArrays = &meterCurrentArrays;
    m_meterHoldArrays = &meterHoldArrays;
    BASALT::BasaltProductInfo const& info = BASALT::BasaltProductInfo::getInstance();
    // Both roots are read once here; componentFileGetPath() uses these stored strings from then
    // on.
    m_dataPath = info.configComponentPath() + "/data";
    m_userFilePath = info.userfilePath();
    return 0;
}

// Drops the parameters and detaches from the tables without deleting them, as they belong to the
// caller. Afterwards the coefficient and meter getters return 0, except getGRMeter(), which
// returns 254.
uint32 KRVDManagerAccessor::finalize() {
    (void)m_params.clear();
    m_uniqID = 0;
    m_numX = 0;
    m_numY = 0;
    m_coefArrays = nullptr;
    m_meterRawArrays = nullptr;
    m_meterCurrentArrays = nullptr;
    m_meterHoldArrays = nullptr;
    return 0;
}

// Carries one element from the database into m_params: address a, position x, y. Until this runs,
// the getters keep returning the earlier value, even after a successful setParam call on this very
// accessor.
uint32 KRVDManagerAccessor::reflectChangedParameter(uint32 a, uint32 x, uint32 y) {
    if (m_db == nullptr) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFail;
    }
    // Reached only with a database bound; a freshly constructed accessor is already refused by the
    // check above. This case counts as nothing to do, not as a failure.
    if (m_uniqID == kNotInitialized) {
        return 0;
    }
    HVariant value;
    // Preset so that setVariant gets a defined factor even if the read does not fill it in.
    uint8 factor = kFactor;
    uint32 const r = m_db->getVariant(value, m_componentIndex, a, x, y, &factor, 0);
    // Stored before the callback is raised, so that whatever the callback runs can read the new
    // value from m_params.
    uint32 const w = m_params.params(a).setVariant(x, y, value, factor);
    (void)m_params.callbackOnSetParam();
    // The OR reports a failure of either the read or the store.
    return r | w;
}

// Maps a component's file name to a real path. With a data root of D, "/fixed/a.bin" becomes
// D/a.bin and "a.bin" also becomes D/a.bin; "/free/a.bin" goes under the user file root; any other
// name starting with a slash is taken as it is. A null name gives an empty path, which the callers
// treat as failure.
std::string KRVDManagerAccessor::componentFileGetPath(char const* name) const {
    if (name == nullptr) {
        return std::string();
    }
    // The two prefixes must be tested before the plain leading slash, or they would pass as
    // absolute paths. "/fixed" without its closing slash does not match and is taken as absolute.
    if (startsWith(name, kFixedPrefix, sizeof(kFixedPrefix) - 1)) {
        // sizeof counts the terminator: 8 for "/fixed/". Minus 1 gives the 7 characters compared;
        // minus 2 skips only 6, so the closing slash stays and joins the root to the rest.
        return m_dataPath + (name + sizeof(kFixedPrefix) - 2);
    }
    if (startsWith(name, kFreePrefix, sizeof(kFreePrefix) - 1)) {
        return m_userFilePath + (name + sizeof(kFreePrefix) - 2);
    }
    if (name[0] == '/') {
        return std::string(name);
    }
    return m_dataPath + "/" + name;
}

// ---- parameters, from the copy

uint32 KRVDManagerAccessor::getParamUInt32(uint32 a, uint32 x, uint32 y) {
    // The numeric getters return 0 when the element cannot be read, so a caller cannot tell that
    // from a stored 0.
    HVariant v;
    return HLIB_FAILED(m_params.params(a).getVariant(v, x, y, nullptr, 0)) ? 0 : v.toUInt32();
}

int32 KRVDManagerAccessor::getParamSInt32(uint32 a, uint32 x, uint32 y) {
    HVariant v;
    return HLIB_FAILED(m_params.params(a).getVariant(v, x, y, nullptr, 0)) ? 0 : v.toInt32();
}

float KRVDManagerAccessor::getParamFloat(uint32 a, uint32 x, uint32 y) {
    HVariant v;
    return HLIB_FAILED(m_params.params(a).getVariant(v, x, y, nullptr, 0)) ? 0.0f : v.toFloat();
}

uint8 KRVDManagerAccessor::getParamBool(uint32 a, uint32 x, uint32 y) {
    HVariant v;
    // Reduces the number to exactly 0 or 1: a stored 5 comes back as 1.
    return HLIB_FAILED(m_params.params(a).getVariant(v, x, y, nullptr, 0)) ? 0 : (v.toUInt32() != 0 ? 1 : 0);
}

// Only a null buffer is a failure. An unreadable element or one without text gives an empty string
// and returns 0.
uint32 KRVDManagerAccessor::getParamString(uint32 a, uint32 x, uint32 y, char* buffer, uint32 size) {
    if (buffer == nullptr) {
        return kFail;
    }
    // Cleared before the read, so the early return below already leaves an empty string. size must
    // be the buffer's real size, as all of it is written.
    std::memset(buffer, 0, size);
    HVariant v;
    if (HLIB_FAILED(m_params.params(a).getVariant(v, x, y, nullptr, 0))) {
        return 0;
    }
    bool ok = false;
    char const* text = v.toString(&ok);
    if (ok && text != nullptr) {
        (void)hlib_strcpy(buffer, size, text);
    }
    return 0;
}

// Unlike getParamString(), this does not clear the buffer. When nothing is copied, the old bytes
// stay and the result is still 0.
uint32 KRVDManagerAccessor::getParamBinary(uint32 a, uint32 x, uint32 y, uint8* buffer, uint32 size) {
    if (buffer == nullptr) {
        return kFail;
    }
    HVariant v;
    if (HLIB_FAILED(m_params.params(a).getVariant(v, x, y, nullptr, 0))) {
        return 0;
    }
    bool ok = false;
    unsigned char const* bytes = v.toBinary(&ok);
    uint32 const length = v.getBinaryLength();
    // All or nothing: 12 bytes for a buffer of 8 are not cut but left out entirely.
    if (ok && bytes != nullptr && length <= size) {
        std::memcpy(buffer, bytes, length);
    }
    return 0;
}

// The size of this one address, taken from its description in m_params; it is not the component's
// m_numX.
uint32 KRVDManagerAccessor::getParamNumX(uint32 a) {
    return m_params.paramInfo(a).xSize();
}

uint32 KRVDManagerAccessor::getParamNumY(uint32 a) {
    return m_params.paramInfo(a).ySize();
}

// Min, max, default, nominal and step work alike: the address's description supplies the value,
// and the result is that of the conversion into the caller's VariantType.
uint32 KRVDManagerAccessor::getParamMin(uint32 a, VariantType& value) {
    return convertPDBToKESTRELValue(m_params.paramInfo(a).minValue(), value);
}

uint32 KRVDManagerAccessor::getParamMax(uint32 a, VariantType& value) {
    return convertPDBToKESTRELValue(m_params.paramInfo(a).maxValue(), value);
}

uint32 KRVDManagerAccessor::getParamDefault(uint32 a, VariantType& value) {
    return convertPDBToKESTRELValue(m_params.paramInfo(a).defaultValue(), value);
}

uint32 KRVDManagerAccessor::getParamNominal(uint32 a, VariantType& value) {
    return convertPDBToKESTRELValue(m_params.paramInfo(a).nominalValue(), value);
}

uint32 KRVDManagerAccessor::getParamStep(uint32 a, VariantType& value) {
    return convertPDBToKESTRELValue(m_params.paramInfo(a).stepValue(), value);
}

// ---- coefficients

template <typename T>
uint32 KRVDManagerAccessor::setCoef(uint32 index, uint32 x, uint32 y, uint32 z, T value) {
    // Without tables the value is dropped. The result is 1 either way, so it does not tell whether
    // anything was stored.
    if (m_coefArrays != nullptr) {
        m_coefArrays->setParam<T>(index, x, y, z, value);
    }
    return 1;
}

template <typename T> T KRVDManagerAccessor::getCoef(uint32 index, uint32 x, uint32 y, uint32 z) const {
    return getElement<T>(m_coefArrays, index, x, y, z);
}

template <typename T>
T KRVDManagerAccessor::getElement(PARRAY::ArrayAccessorForServer const* table, uint32 index, uint32 x,
                                  uint32 y, uint32 z) {
    // Shared by the coefficient and meter getters, which differ only in the table they pass. A
    // missing table reads as zero, which keeps the getters usable before initialize() and after
    // finalize().
    return table != nullptr ? table->getParam<T>(index, x, y, z) : T(0);
}

// The typed setters name T explicitly, so the element type follows the function called and is not
// deduced from an argument.
uint32 KRVDManagerAccessor::setCoefUInt8(uint32 index, uint32 x, uint32 y, uint32 z, uint8 value) {
    return setCoef<uint8>(index, x, y, z, value);
}

uint32 KRVDManagerAccessor::setCoefSInt8(uint32 index, uint32 x, uint32 y, uint32 z, int8 value) {
    return setCoef<int8>(index, x, y, z, value);
}

uint32 KRVDManagerAccessor::setCoefUInt32(uint32 index, uint32 x, uint32 y, uint32 z, uint32 value) {
    return setCoef<uint32>(index, x, y, z, value);
}

uint32 KRVDManagerAccessor::setCoefSInt32(uint32 index, uint32 x, uint32 y, uint32 z, int32 value) {
    return setCoef<int32>(index, x, y, z, value);
}

uint32 KRVDManagerAccessor::setCoefFloat(uint32 index, uint32 x, uint32 y, uint32 z, float value) {
    return setCoef<float>(index, x, y, z, value);
}

uint32 KRVDManagerAccessor::setCoefDouble(uint32 index, uint32 x, uint32 y, uint32 z, double value) {
    return setCoef<double>(index, x, y, z, value);
}

uint8 KRVDManagerAccessor::getCoefUInt8(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getCoef<uint8>(index, x, y, z);
}

int8 KRVDManagerAccessor::getCoefSInt8(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getCoef<int8>(index, x, y, z);
}

uint32 KRVDManagerAccessor::getCoefUInt32(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getCoef<uint32>(index, x, y, z);
}

int32 KRVDManagerAccessor::getCoefSInt32(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getCoef<int32>(index, x, y, z);
}

float KRVDManagerAccessor::getCoefFloat(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getCoef<float>(index, x, y, z);
}

double KRVDManagerAccessor::getCoefDouble(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getCoef<double>(index, x, y, z);
}

// ---- meters

uint32 KRVDManagerAccessor::getMeterUInt32(uint32 index, uint32 x, uint32 y, uint32 z) {
    // The three getMeter functions read the raw table, while the level meters below use the
    // current and hold tables.
    return getElement<uint32>(m_meterRawArrays, index, x, y, z);
}

int32 KRVDManagerAccessor::getMeterSInt32(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getElement<int32>(m_meterRawArrays, index, x, y, z);
}

float KRVDManagerAccessor::getMeterFloat(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getElement<float>(m_meterRawArrays, index, x, y, z);
}

uint8 KRVDManagerAccessor::getLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getElement<uint8>(m_meterCurrentArrays, index, x, y, z);
}

// Reads the same table as getLevelMeter(), but as signed 16-bit elements, so index must name an
// array that holds that type.
int16 KRVDManagerAccessor::getLevel100Meter(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getElement<int16>(m_meterCurrentArrays, index, x, y, z);
}

uint8 KRVDManagerAccessor::getHoldLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) {
    return getElement<uint8>(m_meterHoldArrays, index, x, y, z);
}

uint8 KRVDManagerAccessor::getGRMeter(uint32 index, uint32 x, uint32 y, uint32 z) {
    // Handled before getElement(), whose fallback of 0 would not mean "no reduction" on this
    // meter; 254 does.
    if (m_meterCurrentArrays == nullptr) {
        return kGRNone;
    }
    return getElement<uint8>(m_meterCurrentArrays, index, x, y, z);
}

// ---- parameter writes, to the database

uint32 KRVDManagerAccessor::writeResult(uint32 r) const {
    // Narrows the database's results to two values: a success code other than 0 becomes 0, and
    // every failure becomes 0x80000000.
    return HLIB_FAILED(r) ? kFail : 0;
}

// The line comes in as an argument because __LINE__ written here would name this helper, not the
// setter that was called.
uint32 KRVDManagerAccessor::noDatabase(unsigned int line) const {
    (void)hlib_cfg_dbgbrk(kSrc, line);
    return kFail;
}

// Like the other setters, writes to the database at the index found in initialize() and leaves
// m_params alone. A getter called right afterwards may therefore still return the old value.
uint32 KRVDManagerAccessor::setParamUInt32(uint32 a, uint32 x, uint32 y, uint32 value) {
    return m_db == nullptr ? noDatabase(__LINE__)
                           : writeResult(m_db->setUInt32(m_componentIndex, a, x, y, value, kFactor));
}

uint32 KRVDManagerAccessor::setParamSInt32(uint32 a, uint32 x, uint32 y, int32 value) {
    return m_db == nullptr ? noDatabase(__LINE__)
                           : writeResult(m_db->setSInt32(m_componentIndex, a, x, y, value, kFactor));
}

uint32 KRVDManagerAccessor::setParamFloat(uint32 a, uint32 x, uint32 y, float value) {
    return m_db == nullptr ? noDatabase(__LINE__)
                           : writeResult(m_db->setFloat(m_componentIndex, a, x, y, value, kFactor));
}

uint32 KRVDManagerAccessor::setParamBool(uint32 a, uint32 x, uint32 y, uint8 value) {
    // Any nonzero byte is stored as true, the counterpart of getParamBool(), which returns 0 or 1.
    return m_db == nullptr ? noDatabase(__LINE__)
                           : writeResult(m_db->setBool(m_componentIndex, a, x, y, value != 0, kFactor));
}

uint32 KRVDManagerAccessor::setParamString(uint32 a, uint32 x, uint32 y, char const* value) {
    return m_db == nullptr ? noDatabase(__LINE__)
                           : writeResult(m_db->setString(m_componentIndex, a, x, y, value, kFactor));
}

uint32 KRVDManagerAccessor::setParamBinary(uint32 a, uint32 x, uint32 y, uint8 const* data, uint32 size) {
    return m_db == nullptr ? noDatabase(__LINE__)
                           : writeResult(m_db->setBinary(m_componentIndex, a, x, y, data, size, kFactor));
}

uint32 KRVDManagerAccessor::sendMessage(uint32, char const*, uint32, uint32, VariantType const&) {
    return 0;
}

// ---- component files

uint32 KRVDManagerAccessor::componentFileOpen(void** handle, char const* name, uint32 mode) {
    // Checked first and on its own, because the refusals below write an invalid handle through
    // this pointer.
    if (handle == nullptr) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return kFileFail;
    }
    // One write bit is enough to refuse: a mode that combines reading with FSW_CREATE fails as
    // well. The handle is set to invalid, so a caller that ignores the result does not go on with
    // an uninitialised one.
    if (mode == 0 || name == nullptr || (mode & kWriteModes) != 0) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        *handle = FSW_INVALID_HANDLE;
        return kFileFail;
    }
    std::string const path = componentFileGetPath(name);
    if (path.empty()) {
        *handle = FSW_INVALID_HANDLE;
        return kFileFail;
    }
    return fsw_open(handle, path.c_str(), mode);
}

uint32 KRVDManagerAccessor::componentFileClose(void* const* handle) {
    // The fsw functions take a pointer to a non-const handle, hence the cast. The handle variable
    // itself must not be declared const, since writing to it through this pointer would be
    // undefined.
    return fsw_close(const_cast<FSW_HANDLE*>(handle));
}

uint32 KRVDManagerAccessor::componentFileRead(void* buffer, uint32* count, uint32 size, void* const* handle) {
    return fsw_read(buffer, count, size, const_cast<FSW_HANDLE*>(handle));
}

uint32 KRVDManagerAccessor::componentFileWrite(void const*, uint32*, uint32, void* const*) {
    return 0;
}

uint32 KRVDManagerAccessor::componentFileSeek(int offset, KESTREL_FSW_SEEK_ORIGIN origin,
                                              void* const* handle) {
    // The unsigned cast lets one comparison cover both ends: -1 becomes 0xFFFFFFFF and is refused
    // like 3. The refusal is reported, but returns 0 without moving the position.
    if (static_cast<uint32>(origin) > 2) {
        (void)hlib_cfg_dbgbrk(kSrc, __LINE__);
        return 0;
    }
    return fsw_seek(offset, static_cast<uint32>(origin), const_cast<FSW_HANDLE*>(handle));
}

// Works from the name, not a handle, so the file need not be opened first. The name follows the
// same mapping as in componentFileOpen().
uint32 KRVDManagerAccessor::componentFileGetSize(uint32* size, char const* name) {
    std::string const path = componentFileGetPath(name);
    // A null name ends here, and size is left as the caller set it.
    if (path.empty()) {
        return kFileFail;
    }
    return fsw_getSize(size, path.c_str());
}

} // namespace KESTREL
