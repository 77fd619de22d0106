/*
 * Gives the command modules their common steps: building a message for another thread, moving
 * parameter values between text and database, and printing the result. A typed value goes through
 * writeValue into the form of its parameter; a stored one comes back through readValue, becomes
 * text in valueText and leaves through printText. valueText does not mask anything, so callers ask
 * isSecretValue before they print.
 */
#include "dbgc_ModuleSupport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "common_KRVAdminPin.h"
#include "tms_AbstractThread.h"
#include "tms_ThreadRepository.h"

namespace DBGC {

// The same eight characters for every value, so that the length of the hidden one does not show.
const char kSecretMask[] = "********";

Request::Request(const char* command) {
    (void)m_message.initialize(TMS::MESSAGE_USER, 0);
    (void)m_message.addData("CommandName", command);
}

Request::Request() { (void)m_message.initialize(TMS::MESSAGE_USER, 0); }

Request& Request::add(const char* key, const char* text) {
    (void)m_message.addData(key, text);
    return *this;
}

Request& Request::addNumber(const char* key, uint32 value) {
    (void)m_message.addData(key, value);
    return *this;
}

Request& Request::addSigned(const char* key, int32 value) {
    (void)m_message.addData(key, value);
    return *this;
}

uint32 Request::sendTo(const char* thread) const {
    return TMS::getThreadByName(thread).sendMessageWithWaiting(m_message);
}

// from_chars skips no blanks and takes no plus sign: "1.5abc" gives 1.5, but " 1.5" and "+1.5"
// give 0.0. A number outside the float range, such as "1e99", also gives 0.0.
float readFloat(const char* text) {
    if (text == nullptr) return 0.0f;
    const char* end = text + std::strlen(text);
    float value = 0.0f;
    const std::from_chars_result r = std::from_chars(text, end, value);
    return r.ec == std::errc() ? value : 0.0f;
}

// A read that returns 0 but leaves value invalid becomes 0x80000000; a failure code of the
// database is passed on unchanged.
uint32 readValue(const PDB::IParameterDB& db, HVariant& value, uint32 c, uint32 a, uint32 x, uint32 y) {
    const uint32 r = db.getVariant(value, c, a, x, y, nullptr, 0);
    return HLIB_FAILED(r) || value.isValid() ? r : HLIB_E_FAIL;
}

uint32 readValue(const PDB::IParameterDB& db, HVariant& value, const PDB::AddressId& id, uint32 x, uint32 y) {
    const uint32 r = db.getVariant(value, id, x, y, nullptr, 0);
    return HLIB_FAILED(r) || value.isValid() ? r : HLIB_E_FAIL;
}

// The bits above the lowest four of the type choose the form: 0x32 >> 4 is 3, a float. values[0]
// is read for every type, so count must be at least 1.
uint32 writeValue(PDB::IParameterDB& db, uint32 c, uint32 a, uint32 x, uint32 y, const StringElement* values,
                  uint32 count) {
    constexpr uint8 kSetSource = 255;
    const StringElement& value = values[0];
    switch (db.paramInfo(c, a).type() >> 4) {
        case 1:
            return db.setUInt32(c, a, x, y, value.dec2UInt(), kSetSource);
        case 2:
            return db.setSInt32(c, a, x, y, value.dec2Int(), kSetSource);
        case 3:
            return db.setFloat(c, a, x, y, readFloat(value.c_str()), kSetSource);
        case 4:
            return db.setBool(c, a, x, y, value.dec2UInt() != 0, kSetSource);
        case 5:
            return db.setString(c, a, x, y, value.c_str() != nullptr ? value.c_str() : "", kSetSource);
        case 6: {
            std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[count]);
            if (bytes == nullptr) return HLIB_E_FAIL;
            // Only the low byte of each token is kept, so 1FF is stored as FF.
            for (uint32 i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(values[i].hex2UInt() & 0xFFu);
            return db.setBinary(c, a, x, y, bytes.get(), count, kSetSource);
        }
        default:
            return HLIB_E_FAIL;
    }
}

// A text of 600 characters goes out as 255, 255 and 90. The results are combined with OR, so a
// failure in one piece keeps the sign bit while the later pieces are still sent. An empty text
// sends nothing.
uint32 printText(DebugConsole& console, const std::string& text) {
    // The console formats at most 255 characters at a time.
    constexpr size_t kPiece = DebugConsole::kOutputSize - 1;
    uint32 result = HLIB_OK;
    char piece[kPiece + 1];
    for (size_t at = 0; at < text.size(); at += kPiece) {
        const size_t n = std::min(kPiece, text.size() - at);
        std::memcpy(piece, text.data() + at, n);
        piece[n] = '\0';
        result |= console.output("%s", piece);
    }
    return result;
}

// One match is enough: a parameter typed in some other form is still caught by the name the
// database gives it.
bool isSecretValue(const PDB::IParameterDB& db, uint32 c, uint32 a, const char* typedAddress) {
    const char* database = db.name().c_str();
    return KRV::KRVAdminPin::isSecretParameter(database, typedAddress) ||
           KRV::KRVAdminPin::isSecretParameter(database, db.paramInfo(c, a).name().c_str());
}

std::string valueText(const HVariant& value) {
    // The largest float takes 39 digits, a point and six decimals, so with sign and terminator 48
    // bytes are used.
    char buffer[64];  // the widest float in fixed notation fits
    switch (value.getType()) {
        case HVariant::SINT:
            (void)std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(value.toInt32()));
            return buffer;
        case HVariant::UINT:
            (void)std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value.toUInt32()));
            return buffer;
        case HVariant::FLT:
            (void)std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value.toFloat()));
            return buffer;
        case HVariant::STR: {
            const char* text = value.toString();
            return text != nullptr ? text : "";
        }
        // Two digits per byte make 128 bytes a text of 256 characters, too long for one console
        // output; printText splits it.
        case HVariant::BIN: {
            static const char kDigits[] = "0123456789ABCDEF";
            const unsigned char* bytes = value.toBinary();
            const uint32 n = value.getBinaryLength();
            std::string out;
            out.reserve(2 * n);
            for (uint32 i = 0; bytes != nullptr && i < n; ++i) {
                out += kDigits[bytes[i] >> 4];
                out += kDigits[bytes[i] & 0x0F];
            }
            return out;
        }
        default:
            return std::string();
    }
}

}  // namespace DBGC
