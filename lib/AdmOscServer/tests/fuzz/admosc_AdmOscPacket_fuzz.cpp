// Fuzzing of a received ADM-OSC datagram: the checked walk, the address reader, the argument
// conversion and the value conversions of the command the address names.
#include "admosc_AdmOscAddress.h"
#include "admosc_AdmOscPacket.h"
#include "admosc_AdmOscServerCommandBasic.h"

#include <cstddef>
#include <cstdint>

using namespace ADMOSC;

// Conversion results are thrown away, since a fuzz run looks for crashes and sanitizer reports and
// not for particular values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1472)
        return 0;
    (void)walkAdmOscPacket(
        data, static_cast<uint32>(size),
        [](std::string_view address, const std::vector<OscArgument>& received) -> uint32 {
            AdmOscAddress parsed{};
            const uint32 p = parseAdmOscAddress(address, parsed);
            if (p != 0)
                return p;
            const CommandInfo* info = getServerCommandInfo(parsed.category, parsed.name);
            // An address can parse well and still name no command, so this test must come before
            // info is used.
            if (info == nullptr)
                return HLIB_E_FAIL;
            AdmOscVariantList args;
            if (HLIB_FAILED(info->command->convertArguments(received, args)))
                return HLIB_E_FAIL;
            (void)info->command->validArguments(args);
            // Both directions against an integer and a float parameter range.
            const HVariant targets[] = {HVariant(0), HVariant(0u), HVariant(0.0f), HVariant(std::string(""))};
            // Each v is a copy, so rescaling it leaves args as converted.
            for (AdmOscVariant v : args) {
                // Goes from the command's own range to -13801..1000; a value that cannot be
                // rescaled skips the conversions below.
                if (HLIB_FAILED(info->command->rescaleValue(v, info->command->minimum(),
                                                            info->command->maximum(), -13801, 1000))) {
                    continue;
                }
                // Each target only lends its type: signed, unsigned, float and string are tried in
                // turn for the same value.
                for (const HVariant& t : targets) {
                    HVariant out;
                    (void)AdmOscVariantToHVariant(v, t, out);
                    AdmOscVariant again;
                    // Runs even if the conversion above failed, so an untouched HVariant is tried
                    // here too. On success the ranges are swapped to go back.
                    if (HLIB_SUCCEEDED(
                            HVariantToAdmOscVariant(out, info->command->declaredTypes()[0], again))) {
                        (void)info->command->rescaleValue(again, -13801, 1000, info->command->minimum(),
                                                          info->command->maximum());
                    }
                }
            }
            return 0;
        });
    return 0;
}
