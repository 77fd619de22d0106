// The speaker layout of the object component as a tab-separated text file: export, import and the
// records between the file and the component's parameters.
#ifndef OAK_OAKSPEAKERDATA_H
#define OAK_OAKSPEAKERDATA_H

#include "hlib_defs.h"

#include <list>
#include <string>

namespace OAK {

// Size limits of the text files the editor hands in (speaker data and equaliser presets).
constexpr uint32 kMaxTextFileBytes = 1024u * 1024u;
constexpr uint32 kMaxSpeakerLineBytes = 4096u;

struct SpeakerData {
    uint32 index = 0;
    std::string name;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float horizontalRotation = 0.0f;
    float verticalRotation = 0.0f;
    float gain = 0.0f;
    float delayTime = 0.0f;
    float delayDistance = 0.0f;
    bool mute = false;
};

typedef std::list<SpeakerData> SpeakerDataList;

// The whole file at path, at most maxBytes; 0x80000000 when it cannot be read or is larger.
HLIB_NODISCARD uint32 readTextFile(const char* path, uint32 maxBytes, std::string& out);
// Replaces the file at path with text through the crash-safe writer; 0x80000000 on any failure,
// which leaves the older file.
HLIB_NODISCARD uint32 writeTextFile(const char* path, std::string const& text);
// The lines of text up to each LF, one CR before the LF dropped; a last line without LF counts.
std::list<std::string> splitLines(std::string const& text);
// TAB, CR and LF as a blank, so that a text stays one field of one line.
std::string toOneField(std::string const& text);

// Whether "Show/On" of the component is not 0.
HLIB_NODISCARD bool isShowOn(uint32 componentId);

// One field of a speaker line. Column 2 refuses an empty field (the caller then offers the next
// field as x); every numeric column refuses a field that is not one whole finite number.
HLIB_NODISCARD uint32 toData(uint32 lineNumber, uint32 column, std::string const& field, SpeakerData& record);

// Locale-independent text of a float as "%g" would write it: six significant digits.
std::string formatSpeakerFloat(float value);

class OakSpeakerData {
public:
    virtual ~OakSpeakerData() = default;

    // Refused (0x80000000, nothing touched) while the component is in show mode.
    HLIB_NODISCARD static uint32 importFromFile(uint32 componentId, const char* path);
    HLIB_NODISCARD static uint32 exportToFile(uint32 componentId, const char* path);

    // A malformed field, a file over kMaxTextFileBytes or a line over kMaxSpeakerLineBytes fails the
    // whole file with 0x80000000 and an empty list.
    HLIB_NODISCARD static uint32 fromFile(const char* path, SpeakerDataList& list);
    // Replaces the file only once it is completely written; a link at the path is replaced.
    HLIB_NODISCARD static uint32 toFile(const char* path, SpeakerDataList const& list);
    // Stops at the first failing write and returns its code.
    HLIB_NODISCARD static uint32 toPDB(uint32 componentId, SpeakerDataList const& list);
    HLIB_NODISCARD static uint32 fromPDB(uint32 componentId, SpeakerDataList& list);
    // A round trip through the text format.
    HLIB_NODISCARD static uint32 test(const char* inPath, const char* outPath);
};

}  // namespace OAK

#endif  // OAK_OAKSPEAKERDATA_H
