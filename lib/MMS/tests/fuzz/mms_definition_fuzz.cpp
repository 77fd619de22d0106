// Feeds arbitrary bytes to the definition parsers. An input starting with "=" is a macro
// expression (the rest of it); any other input is an XML definition, parsed from memory into a
// fresh field (option 3, macros CH = 8 and N = 3) whose heap and memory areas hold at most 64 MiB
// each. Whatever the document, the parse ends with a result; and when it left the field ready with
// its root, that root's export passes the blob checker, carries the root's structure id, and
// imports back without a change.
#include "dbgc_stdapi.h"
#include "hlib_HVariant.h"
#include "mms_ExportBlobChecker.h"
#include "mms_Field.h"
#include "mms_ParserFunction.h"
#include "mms_Result.h"
#include "mms_TestHeapManager.h"
#include "mms_TestInput.h"
#include "mms_TestSharedMemory.h"
#include "mms_XmlParser.h"
#include "oswrap.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kBudget = uint64_t(64) << 20;
constexpr char kRoot[] = "R";
T_MMS_SCRIPT_MACRO const kMacros[] = {{"CH", 8}, {"N", 3}};

void require(bool ok) {
    if (!ok) std::abort();
}

std::vector<uint8> exportRoot(MMS::IField& field) {
    uint32 size = 0;
    require(field.getExportDataSizeFast(&size, kRoot, nullptr, 0, 1) == MMS::MMS_OK);
    std::vector<uint8> blob(size);
    uint32 written = 0;
    require(!MMS::mmsFailed(
        field.exportDataFast(blob.data(), &written, size, kRoot, nullptr, nullptr, 0, 1, 0, 0, 0, 0, nullptr)));
    require(written == size);
    return blob;
}

void expression(uint8 const* bytes, size_t size) {
    MMS_test::ExactInput text(std::vector<uint8>(bytes, bytes + size));
    HVariant value;
    uint32 kind = 99;
    uint32 const rc = MMS::cnvScriptToNum(reinterpret_cast<char const*>(text.data()), text.size(), &value, &kind,
                                          kMacros, 2);
    require(!MMS::mmsFailed(rc) && kind != 99);
}

void definition(uint8 const* bytes, size_t size) {
    MMS_test::TestSharedMemory tree, data, task;
    tree.setBudget(kBudget);
    data.setBudget(kBudget);
    task.setBudget(kBudget);
    MMS::Field field(nullptr, nullptr, &tree, &data, &task);
    MMS_test::ExactInput xml(std::vector<uint8>(bytes, bytes + size));
    (void)MMS::XmlParser::Parse(&field, "Fuzz", 5, kRoot, sizeof kRoot, reinterpret_cast<char const*>(xml.data()),
                                xml.size(), MMS::MMS_BUILD_FINISH, kMacros, 2);
    uint8 status = 0;
    uint8 rootStatus = 0;
    if (field.getStatus(&status) != MMS::MMS_OK || status != MMS::MMS_FIELD_READY ||
        field.getRootStatus(kRoot, &rootStatus) != MMS::MMS_OK) {
        return;
    }
    std::vector<uint8> const blob = exportRoot(field);
    MMS::ExportBlobView view{};
    require(MMS::checkExportBlob(blob.data(), uint32(blob.size()), &view) == MMS::MMS_OK);
    char id[36] = {};
    require(field.getUuid(id, kRoot) == MMS::MMS_OK);
    require(std::memcmp(id, view.header.uuid, sizeof id) == 0);
    MMS_test::ExactInput again(blob);
    require(field.importDataUsingMuchMemoryFast(again.data(), again.size(), nullptr, 0, kRoot, nullptr, nullptr, 0, 0,
                                                1, 0, 0, nullptr, 0, nullptr) == MMS::MMS_OK);
    require(exportRoot(field) == blob);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    require(MMS_test::registerTestHeap());
    // Builds report parameters without defaults through the debug print, which needs its lock
    // (without one every print records a debug break); nobody reads the output here.
    (void)oswrap_init();
    (void)dbgSetDbgMode(0);
    MMS_test::TestHeapManager::instance().setBudget(kBudget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    if (bytes[0] == '=') {
        expression(bytes + 1, size - 1);
    } else {
        definition(bytes, size);
    }
    return 0;
}
