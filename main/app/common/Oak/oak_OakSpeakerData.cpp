#include "oak_OakSpeakerData.h"

#include "fcache_MBDFAbstractBlock.h"
#include "fcache_StateFileWriter.h"
#include "hlib_HVariant.h"
#include "oak_OakPDB.h"
#include "oak_OakValueHelpers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace OAK {

namespace {

constexpr uint32 kFail = 0x80000000u;
constexpr float kDistancePerMs = 343.59f;

char const* const kName = "SpeakerOut/Label/Name";
char const* const kPosition = "OBA/Speaker/Position";
char const* const kLevel = "SpeakerOut/Fader/Level";
char const* const kDelay = "SpeakerOut/Delay/Time";
char const* const kOn = "SpeakerOut/Fader/On";

char const kHeader[] =
    "#\tSpeaker System\tx-Pos\ty-Pos\tz-Pos\tHoriz-Rot\tVert-Rot\tGain\tDelay-Time\tDelay-Distance\tMute\t\n";

// The field without surrounding blanks.
std::string trimmed(std::string const& field) {
    size_t b = 0;
    size_t e = field.size();
    while (b < e && (field[b] == ' ' || field[b] == '\t')) {
        ++b;
    }
    while (e > b && (field[e - 1] == ' ' || field[e - 1] == '\t')) {
        --e;
    }
    return field.substr(b, e - b);
}

// One whole finite decimal number.
bool parseFloat(std::string const& field, float& out) {
    std::string text = trimmed(field);
    if (!text.empty() && text[0] == '+') {
        text.erase(0, 1);
    }
    if (text.empty()) {
        return false;
    }
    // Only decimal text: from_chars would also take "inf" and "nan".
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) {
            return false;
        }
    }
    float v = 0.0f;
    char const* end = text.data() + text.size();
    auto const r = std::from_chars(text.data(), end, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) {
        return false;
    }
    out = v;
    return true;
}

bool parseInteger(std::string const& field, int64_t& out) {
    std::string text = trimmed(field);
    if (!text.empty() && text[0] == '+') {
        text.erase(0, 1);
    }
    if (text.empty()) {
        return false;
    }
    char const* end = text.data() + text.size();
    auto const r = std::from_chars(text.data(), end, out, 10);
    return r.ec == std::errc() && r.ptr == end;
}

// The delay in 0.001 ms, clamped to the unsigned range before the conversion.
uint32 scaledDelay(float ms) {
    float const product = ms * 1000.0f;
    if (!(product > 0.0f)) {
        return 0;
    }
    if (product >= 4294967295.0f) {
        return 0xFFFFFFFFu;
    }
    return toUInt(ms, 1000);
}

float readFloat(uint32 componentId, char const* name, uint32 x, uint32 scale) {
    HVariant const v = pdb_getParam(componentId, name, x, 0);
    bool ok = false;
    if (v.getType() == 1) {
        return static_cast<float>(v.toUInt32(&ok)) / static_cast<float>(scale);
    }
    return toFloat(v.toInt32(&ok), scale);
}

}  // namespace

uint32 readTextFile(const char* path, uint32 maxBytes, std::string& out) {
    if (path == nullptr) {
        return kFail;
    }
    FILECACHE::FileAccessor file;
    if (HLIB_FAILED(file.open(path, FILECACHE::FileAccessor::OPEN_READ))) {
        return kFail;
    }
    std::string text;
    char piece[4096];
    for (;;) {
        unsigned got = 0;
        uint32 const rc = file.read(piece, sizeof piece, &got);
        if (HLIB_FAILED(rc)) {
            (void)file.close();
            return kFail;
        }
        if (text.size() + got > maxBytes) {
            (void)file.close();
            return kFail;
        }
        text.append(piece, got);
        if (got < sizeof piece) {
            break;
        }
    }
    (void)file.close();
    out.swap(text);
    return 0;
}

uint32 writeTextFile(const char* path, std::string const& text) {
    if (path == nullptr) {
        return kFail;
    }
    FILECACHE::StateFileWriter out;
    if (HLIB_FAILED(out.begin(path))) {
        return kFail;
    }
    if (!text.empty() &&
        HLIB_FAILED(FILECACHE::writeAllTo(out.accessor(), text.data(), static_cast<unsigned>(text.size())))) {
        out.discard();
        return kFail;
    }
    return HLIB_FAILED(out.commit()) ? kFail : 0;
}

std::list<std::string> splitLines(std::string const& text) {
    std::list<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t const next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) {
            end = text.size();
        }
        size_t stop = end;
        if (stop > start && end < text.size() && text[stop - 1] == '\r') {
            --stop;
        }
        lines.push_back(text.substr(start, stop - start));
        start = next;
    }
    return lines;
}

std::string toOneField(std::string const& text) {
    std::string out = text;
    for (char& c : out) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return out;
}

std::string formatSpeakerFloat(float value) {
    char buf[64];
    auto const r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

bool isShowOn(uint32 componentId) {
    HVariant const v = pdb_getParam(componentId, "Show/On", 0, 0);
    bool ok = false;
    return v.toUInt32(&ok) != 0 && ok;
}

uint32 toData(uint32 lineNumber, uint32 column, std::string const& field, SpeakerData& record) {
    switch (column) {
    case 0:
        record.index = lineNumber - 1;
        return 0;
    case 1:
        record.name = field;
        return 0;
    case 10: {
        int64_t v = 0;
        if (!parseInteger(field, v)) {
            return kFail;
        }
        record.mute = v != 0;
        return 0;
    }
    default:
        break;
    }
    if (column > 10) {
        return kFail;
    }
    float v = 0.0f;
    if (!parseFloat(field, v)) {
        return kFail;
    }
    float* const targets[] = {&record.x,         &record.y,     &record.z,         &record.horizontalRotation,
                              &record.verticalRotation, &record.gain, &record.delayTime, &record.delayDistance};
    *targets[column - 2] = v;
    return 0;
}

uint32 OakSpeakerData::importFromFile(uint32 componentId, const char* path) {
    if (isShowOn(componentId)) {
        return kFail;
    }
    SpeakerDataList list;
    uint32 const rc = fromFile(path, list);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    return toPDB(componentId, list);
}

uint32 OakSpeakerData::exportToFile(uint32 componentId, const char* path) {
    if (isShowOn(componentId)) {
        return kFail;
    }
    SpeakerDataList list;
    (void)fromPDB(componentId, list);
    return toFile(path, list);
}

uint32 OakSpeakerData::fromFile(const char* path, SpeakerDataList& list) {
    if (path == nullptr) {
        return kFail;
    }
    list.clear();
    std::string text;
    if (HLIB_FAILED(readTextFile(path, kMaxTextFileBytes, text))) {
        return kFail;
    }
    SpeakerDataList read;
    uint32 lineNumber = 0;
    for (std::string const& line : splitLines(text)) {
        if (line.size() > kMaxSpeakerLineBytes) {
            return kFail;
        }
        if (lineNumber++ == 0) {
            continue;
        }
        SpeakerData record;
        uint32 column = 0;
        for (std::string const& field : split(line, '\t')) {
            if (column > 10) {
                break;
            }
            if (HLIB_FAILED(toData(lineNumber - 1, column, field, record))) {
                // Only an empty x field hands its column on to the next field.
                if (column == 2 && trimmed(field).empty()) {
                    continue;
                }
                return kFail;
            }
            ++column;
        }
        if (column >= 2) {
            read.push_back(record);
        }
    }
    list.swap(read);
    return 0;
}

uint32 OakSpeakerData::toFile(const char* path, SpeakerDataList const& list) {
    if (path == nullptr) {
        return kFail;
    }
    std::string text = kHeader;
    for (SpeakerData const& s : list) {
        text += std::to_string(s.index);
        text += '\t';
        text += toOneField(s.name);
        text += '\t';
        for (float v : {s.x, s.y, s.z, s.horizontalRotation, s.verticalRotation, s.gain, s.delayTime,
                        s.delayDistance}) {
            text += formatSpeakerFloat(v);
            text += '\t';
        }
        text += s.mute ? "1" : "0";
        text += "\t\n";
    }
    return writeTextFile(path, text);
}

uint32 OakSpeakerData::toPDB(uint32 componentId, SpeakerDataList const& list) {
    uint32 rc = 0;
    for (SpeakerData const& s : list) {
        rc = pdb_setParam(componentId, kName, s.index, 0, HVariant(s.name.c_str(), 1024), kInternalFactor);
        if (HLIB_FAILED(rc)) {
            return rc;
        }
        std::vector<HVariant> const position = {HVariant(toInt(s.x, 100)), HVariant(toInt(s.y, 100)),
                                                HVariant(toInt(s.z, 100))};
        rc = pdb_setParams(componentId, kPosition, "xyz", 3, s.index, 0, position, kInternalFactor);
        if (!HLIB_FAILED(rc)) {
            rc = pdb_setParam(componentId, kLevel, s.index, 0, HVariant(toInt(s.gain, 100)), kInternalFactor);
        }
        if (!HLIB_FAILED(rc)) {
            rc = pdb_setParam(componentId, kDelay, s.index, 0, HVariant(scaledDelay(s.delayTime)), kInternalFactor);
        }
        if (!HLIB_FAILED(rc)) {
            rc = pdb_setParam(componentId, kOn, s.index, 0, HVariant(toUint(!s.mute)), kInternalFactor);
        }
        if (HLIB_FAILED(rc)) {
            return rc;
        }
    }
    return rc;
}

uint32 OakSpeakerData::fromPDB(uint32 componentId, SpeakerDataList& list) {
    list.clear();
    PDB::IParameterDB& db = getOakPDB();
    PDB::AddressId const nameId = db.getAddressId(PDB::UniqId(componentId), kName);
    if (static_cast<int32>(nameId.componentIndex()) < 0 || static_cast<int32>(nameId.addressIndex()) < 0) {
        return 0;
    }
    uint32 const count = db.paramInfo(nameId).xSize();
    for (uint32 i = 0; i < count; ++i) {
        SpeakerData s;
        s.index = i;
        s.name = toStr(pdb_getParam(componentId, kName, i, 0));
        std::vector<HVariant> position;
        (void)pdb_getParams(componentId, kPosition, "xyz", 3, i, 0, position);
        if (position.size() != 3) {
            continue;
        }
        bool ok = false;
        s.x = toFloat(position[0].toInt32(&ok), 100);
        s.y = toFloat(position[1].toInt32(&ok), 100);
        s.z = toFloat(position[2].toInt32(&ok), 100);
        s.delayTime = readFloat(componentId, kDelay, i, 1000);
        s.delayDistance = s.delayTime * kDistancePerMs;
        s.gain = readFloat(componentId, kLevel, i, 100);
        s.mute = !toBoolFromVariant(pdb_getParam(componentId, kOn, i, 0));
        list.push_back(s);
    }
    return 0;
}

uint32 OakSpeakerData::test(const char* inPath, const char* outPath) {
    SpeakerDataList list;
    uint32 const rc = fromFile(inPath, list);
    if (HLIB_FAILED(rc)) {
        return rc;
    }
    return toFile(outPath, list);
}

}  // namespace OAK
