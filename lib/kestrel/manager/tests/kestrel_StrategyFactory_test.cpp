// Which strategy each library key gets under each application type of the product settings.
#include "kestrel_Config.h"
#include "kestrel_ManagerTestFakes.h"
#include "kestrel_PDBParameterStrategy.h"

#include "info_BasaltProductInfo.h"
#include "linkgroup_PDBParameterStrategyForLinkGroup.h"
#include "velum_PDBParameterStrategyForVelum.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace KESTREL;

namespace {

// Loads a "SystemSetting.ini" naming the application type into the process's product information.
void useApplicationType(char const* type) {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/kestrel_config.XXXXXX";
    // A failed ASSERT leaves only this helper, not the calling test, which is why the test checks
    // the application type again after the call.
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    std::string const dir = tmpl;
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before it is loaded below.
    std::ofstream(dir + "/SystemSetting.ini") << "[ProductInfo]\nApplicationType=" << type << "\n";
    BASALT::BasaltProductInfo& info = BASALT::BasaltProductInfo::getInstance();
    // The product information is one object for the whole process: the first call initializes it
    // and later calls load into it again. The flag is set only once initialize has succeeded.
    static bool initialized = false;
    if (!initialized) {
        ASSERT_EQ(0u, info.initialize(dir.c_str()));
        initialized = true;
    } else {
        ASSERT_EQ(0u, info.load(dir.c_str()));
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

enum Made { Generic, LinkGroup, Velum };

} // namespace

TEST(StrategyFactory, ByKeyAndApplicationType) {
    struct Row {
        char const* key;
        char const* type;
        uint32 applicationType;
        Made made;
    };
    // Velum is expected only with no type or FIRMWARE, the link group under all four types. The
    // last rows are near misses in letter case, a trailing space or "_10" for "_1", so a prefix or
    // case-blind match would fail here.
    Row const rows[] = {
        {"Velum_1", "", BASALT::APP_NONE, Velum},
        {"Velum_1", "FIRMWARE", BASALT::APP_FIRMWARE, Velum},
        {"Velum_1", "FADER_IQC", BASALT::APP_FADER_IQC, Generic},
        {"Velum_1", "EDITOR", BASALT::APP_EDITOR, Generic},
        {"ParameterLinkGroup_1", "", BASALT::APP_NONE, LinkGroup},
        {"ParameterLinkGroup_1", "FIRMWARE", BASALT::APP_FIRMWARE, LinkGroup},
        {"ParameterLinkGroup_1", "FADER_IQC", BASALT::APP_FADER_IQC, LinkGroup},
        {"ParameterLinkGroup_1", "EDITOR", BASALT::APP_EDITOR, LinkGroup},
        {"Other_1", "FIRMWARE", BASALT::APP_FIRMWARE, Generic},
        {"Other_1", "EDITOR", BASALT::APP_EDITOR, Generic},
        {"", "", BASALT::APP_NONE, Generic},
        {"velum_1", "FIRMWARE", BASALT::APP_FIRMWARE, Generic},
        {"Velum_1 ", "", BASALT::APP_NONE, Generic},
        {"parameterLinkGroup_1", "", BASALT::APP_NONE, Generic},
        {"ParameterLinkGroup_10", "EDITOR", BASALT::APP_EDITOR, Generic},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(std::string(r.key) + " under \"" + r.type + "\"");
        useApplicationType(r.type);
        ASSERT_EQ(r.applicationType, BASALT::BasaltProductInfo::getInstance().applicationType());
        // A new object per row keeps the query count from carrying over, and it outlives the
        // strategy, which is destroyed at the end of the iteration.
        kestrel_test::ScriptedParamInfo f;
        PDB::ParameterStrategy* const s = createPDBParameterStrategy(r.key, &f);
        ASSERT_NE(nullptr, s);
        if (r.made == LinkGroup) {
            EXPECT_NE(nullptr, dynamic_cast<KRV::PDBParameterStrategyForLinkGroup*>(s));
            EXPECT_EQ(0, f.supportQueries); // not initialised with the function object
        } else if (r.made == Velum) {
            EXPECT_NE(nullptr, dynamic_cast<KRV::PDBParameterStrategyForVelum*>(s));
            // The Velum strategy is not itself a generic one, so this cast tells the two apart.
            EXPECT_EQ(nullptr, dynamic_cast<PDBParameterStrategy*>(s));
            EXPECT_EQ(5, f.supportQueries); // its generic member was initialised with it
        } else {
            auto* const generic = dynamic_cast<PDBParameterStrategy*>(s);
            // Stops here on null because the next check dereferences the pointer.
            ASSERT_NE(nullptr, generic);
            EXPECT_EQ(&f, generic->paramInfo());
            EXPECT_EQ(5, f.supportQueries);
        }
        EXPECT_EQ(0u, destroyPDBParameterStrategy(s));
    }
    // Destroying null counts as success.
    EXPECT_EQ(0u, destroyPDBParameterStrategy(nullptr));

    // A null function object still yields a strategy, one that does nothing.
    PDB::ParameterStrategy* const s = createPDBParameterStrategy("Other_1", nullptr);
    ASSERT_NE(nullptr, dynamic_cast<PDBParameterStrategy*>(s));
    EXPECT_EQ(nullptr, dynamic_cast<PDBParameterStrategy*>(s)->paramInfo());
    EXPECT_EQ(0u, destroyPDBParameterStrategy(s));
}
