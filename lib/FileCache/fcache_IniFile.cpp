/*
 * Parses an INI file into an ordered map and renders that map back to text. readAll() reads the
 * file in chunks and feeds them to the Decoder, a state machine working byte by byte that hands
 * each finished entry to addItem(). writeAll() builds the whole text in memory and gives it to a
 * StateFileWriter, which replaces the file on commit. The two are tied by m_loadFailed: while it
 * is set, the map may hold only part of the file and must not be written over it.
 */
#include "fcache_IniFile.h"

#include "fcache_StateFileWriter.h"
#include "hlib_cfg.h"

namespace FILECACHE {

namespace {

constexpr unsigned kChunk = 256;
constexpr unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};

// Bytes from 0x80 up are not control bytes, so UTF-8 text passes in names and values.
bool isControl(unsigned char c) { return c < 0x20 && c != '\t'; }

// Text of blanks alone becomes empty. For " a b " first is 1 and last is 3, so the 3 characters "a
// b" remain and the inner blank is kept.
void trim(std::string& s) {
    static const char kBlanks[] = " \t\r\n";
    size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    size_t last = s.find_last_not_of(kBlanks);
    s = s.substr(first, last - first + 1);
}

bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A section or key that the reader would give back as itself: no blank at either end, none of
// the bytes that end or open a name or start a comment, no control byte but an inner tab.
bool readsBackAsName(const std::string& s) {
    if (s.empty() || isBlank((unsigned char)s.front()) || isBlank((unsigned char)s.back())) {
        return false;
    }
    for (unsigned char c : s) {
        if (isControl(c) || c == '[' || c == ']' || c == '=' || c == ':' || c == '#' || c == ';') {
            return false;
        }
    }
    return true;
}

// A line end inside a value would start a line of its own, which may fail the whole next read.
bool valueKeepsItsLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

const char kSourceFile[] = "lib/FileCache/fcache_IniFile";

}  // namespace

// The reader's state, carried from one chunk and one line to the next.
struct IniFile::Decoder {
    explicit Decoder(IniFile& ini) : file(ini) {
        section.reserve(30);
        key.reserve(30);
        value.reserve(128);
    }

    // Stores the line's entry if section, key and value are all non-empty after trimming, so
    // "key=" leaves nothing behind. A comment line ends here too, with what was read before the
    // comment sign: "a=1 # note" stores "1". The section stays in force for the lines that follow.
    void endLine() {
        trim(key);
        trim(value);
        if (!section.empty() && !key.empty() && !value.empty()) {
            (void)file.addItem(section.c_str(), key.c_str(), value.c_str());
        }
        key.clear();
        value.clear();
        state = DECODE_LINE_START;
    }

    // false on a format error.
    bool byte(unsigned char c) {
        // A section header must close on its line: the keys after an unclosed one would go under a
        // name that no save can write back.
        if ((c == '\n' || c == '\r' || c == '#' || c == ';') && state == DECODE_SECTION) {
            return false;
        }
        // CR LF ends the line twice; the second call finds key and value already cleared and
        // stores nothing.
        if (c == '\n' || c == '\r') {
            endLine();
            return true;
        }
        // A comment may start anywhere outside a header, also in the middle of a value. Key and
        // value read so far are kept for endLine().
        if (c == '#' || c == ';') {
            state = DECODE_COMMENT;
            return true;
        }
        switch (state) {
            case DECODE_LINE_START:
                if (c == '[') {
                    // Cleared at the bracket, so "[]" leaves no section in force and a key after
                    // it fails the read.
                    section.clear();
                    state = DECODE_SECTION;
                    return true;
                }
                // Stray separators before a key are skipped and the state stays at line start, so
                // "=x=1" is read as key "x" with value "1".
                if (isControl(c) || c == ':' || c == '=' || c == ']') {
                    return true;
                }
                state = DECODE_KEY;
                // The same byte goes through the checks of the key state as the key's first
                // character. The state has already changed, so the recursion is one level deep.
                return byte(c);
            case DECODE_SECTION:
                if (c == ']') {
                    trim(section);
                    state = DECODE_AFTER_SECTION;
                    return true;
                }
                if (isControl(c) || c == ':' || c == '=' || c == '[') {
                    return false;
                }
                section.push_back((char)c);
                return true;
            case DECODE_AFTER_SECTION:
                // Behind the closing bracket only blanks may follow until the line ends or a
                // comment starts.
                return c == ' ' || c == '\t';
            case DECODE_KEY:
                if (section.empty()) {
                    return false;
                }
                // The first separator splits the line; later ones belong to the value, so "a=b:c"
                // gives "b:c".
                if (c == '=' || c == ':') {
                    state = DECODE_VALUE;
                    return true;
                }
                if (isControl(c) || c == '[' || c == ']') {
                    return false;
                }
                key.push_back((char)c);
                return true;
            case DECODE_VALUE:
                // A NUL would cut the value short, and no save writes any control byte back.
                if (isControl(c)) {
                    return false;
                }
                value.push_back((char)c);
                return true;
            default:
                return true;
        }
    }

    bool chunk(const unsigned char* p, unsigned n, bool last) {
        for (unsigned i = 0; i < n; ++i) {
            if (!byte(p[i])) {
                return false;
            }
        }
        // The last line may lack a line end, so its entry is stored here. An unclosed header at
        // the end of the file fails just as it does at a line end.
        if (last) {
            if (state == DECODE_SECTION) {
                return false;
            }
            endLine();
            section.clear();
        }
        return true;
    }

    IniFile& file;
    DecodeStatus state = DECODE_LINE_START;
    std::string section;
    std::string key;
    std::string value;
};

// The entries are dropped whatever the base class answers, because they belong to the file the
// item stood for before.
uint32 IniFile::initialize(const char* path, ItemType type, const char* name, bool create) {
    uint32 rc = VDirTreeItem::initialize(path, type, name, create);
    m_entries.clear();
    m_loadFailed = false;
    return rc;
}

uint32 IniFile::open(FileAccessor::OpenMode mode) { return VDirTreeItem::open(mode); }
uint32 IniFile::close() { return VDirTreeItem::close(); }
uint32 IniFile::read(void* buf, unsigned size, unsigned* count) const { return VDirTreeItem::read(buf, size, count); }
uint32 IniFile::write(const void* buf, unsigned size, unsigned* count) const {
    return VDirTreeItem::write(buf, size, count);
}
uint32 IniFile::seek(FileAccessor::SeekOrigin origin, int offset) const { return VDirTreeItem::seek(origin, offset); }
uint32 IniFile::tell() const { return VDirTreeItem::tell(); }
uint32 IniFile::refresh() { return readAll(); }

// When the file cannot be opened the old entries stay in the map, but the failure flag is set. An
// empty file is a success with no entries.
uint32 IniFile::readAll() {
    VDirTreeItemAutoOpenCloser guard(this, FileAccessor::OPEN_READ);
    if (HLIB_FAILED(guard.errCode())) {
        m_loadFailed = true;
        return E_INI;
    }
    m_entries.clear();
    // Set before the first byte is read, so that every early return below leaves it set; only the
    // end of the loop takes it back.
    m_loadFailed = true;
    // The decoder lives across all chunks, so a line or even a name may be split between two of
    // them.
    Decoder decoder(*this);
    uint32 remaining = size();
    bool first = true;
    while (remaining != 0) {
        unsigned char buf[kChunk];
        unsigned want = remaining < kChunk ? remaining : kChunk;
        unsigned got = 0;
        uint32 rc = read(buf, want, &got);
        if (HLIB_FAILED(rc) || got == 0) {
            return E_INI;  // a read error, or the file shrank while being read
        }
        remaining -= got;
        const unsigned char* p = buf;
        unsigned n = got;
        // The mark can stand only at the very start of the file. Left in, its first byte would
        // begin a key before any section and fail the read.
        if (first && want >= 3 && got >= 3 && p[0] == kBom[0] && p[1] == kBom[1] && p[2] == kBom[2]) {
            p += 3;
            n -= 3;
        }
        first = false;
        if (!decoder.chunk(p, n, remaining == 0)) {
            return E_INI;
        }
    }
    m_loadFailed = false;
    return HLIB_OK;
}

uint32 IniFile::writeAll(bool withBOM) {
    // After a failed read the map may hold only the first part of the file, and writing it would
    // lose the rest.
    if (m_loadFailed || type() != ITEM_FILE) {
        return E_INI;
    }
    std::string full;
    (void)pathAndName(full);
    std::string text;
    if (withBOM) {
        text.append(reinterpret_cast<const char*>(kBom), sizeof kBom);
    }
    const std::string* lastSection = nullptr;
    // The map is ordered by section, so comparing with the previous entry is enough to write each
    // header once. An entry left out does not touch lastSection, so a section with no writable
    // entry gets no header.
    for (const auto& e : m_entries) {
        if (!readsBackAsName(e.first.section) || !readsBackAsName(e.first.key) ||
            !valueKeepsItsLine(e.second)) {
            // Written, it would come back as another entry or spoil the file for the next read.
            hlib_cfg_devicelog_head(kSourceFile, __LINE__);
            hlib_cfg_devicelog_msg(
                "[W] IniFile::writeAll - an entry that would not read back is left out (%s)\n", name());
            continue;
        }
        if (lastSection == nullptr || *lastSection != e.first.section) {
            if (lastSection != nullptr) {
                text += "\n";
            }
            text += "[" + e.first.section + "]\n";
            lastSection = &e.first.section;
        }
        text += e.first.key + " = " + e.second + "\n";
    }
    StateFileWriter writer;
    if (HLIB_FAILED(writer.begin(full.c_str()))) {
        return E_INI;
    }
    unsigned written = 0;
    // With no entries and no mark there is nothing to write, and the commit leaves an empty file.
    if (!text.empty() && (HLIB_FAILED(writer.accessor().write(text.data(), (unsigned)text.size(), &written)) ||
                          written != text.size())) {
        return E_INI;  // the writer's destructor discards the temporary file
    }
    return HLIB_FAILED(writer.commit()) ? E_INI : HLIB_OK;
}

// The returned text belongs to the map and holds only until that entry is changed or removed; a
// missing entry gives back the caller's own default pointer.
const char* IniFile::item(const char* section, const char* key, const char* defaultValue) const {
    if (section == nullptr || key == nullptr || section[0] == 0 || key[0] == 0) {
        return defaultValue;
    }
    auto it = m_entries.find(ItemKey(section, key));
    return it == m_entries.end() ? defaultValue : it->second.c_str();
}

bool IniFile::isExist(const char* section, const char* key) const {
    if (section == nullptr || key == nullptr || section[0] == 0 || key[0] == 0) {
        return false;
    }
    return m_entries.count(ItemKey(section, key)) != 0;
}

uint32 IniFile::addItem(const char* section, const char* key, const char* value) {
    if (value == nullptr || section == nullptr || key == nullptr || section[0] == 0 || key[0] == 0) {
        return E_INI;
    }
    // Overwrites an existing value, so of duplicate keys in a file the last one counts.
    m_entries[ItemKey(section, key)] = value;
    return HLIB_OK;
}

// Unlike the overload with three strings, this one refuses an empty value.
uint32 IniFile::addItem(const IniItem& item) {
    if (item.value.empty()) {
        return E_INI;
    }
    return addItem(item.section, item.key, item.value.c_str());
}

// Removing an entry that does not exist is reported as a failure.
uint32 IniFile::removeItem(const char* section, const char* key) {
    if (section == nullptr || key == nullptr || section[0] == 0 || key[0] == 0) {
        return E_INI;
    }
    return m_entries.erase(ItemKey(section, key)) != 0 ? HLIB_OK : E_INI;
}

// Also lifts the write refusal, so a following writeAll() replaces the file with whatever the map
// holds by then.
uint32 IniFile::clear() {
    m_entries.clear();
    m_loadFailed = false;
    return HLIB_OK;
}

}  // namespace FILECACHE
