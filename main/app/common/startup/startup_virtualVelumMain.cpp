#include "startup_virtualVelumMain.h"

#include "common_JuniperStartupOption.h"
#include "hlib_HHeapManager.h"
#include "hlib_cfg.h"
#include "info_BasaltProductInfo.h"
#include "mms_MmsHeapManager.h"
#include "ossupport_MainLoop.h"
#include "ossupport_SignalWatcher.h"
#include "startup_BasaltClientSystemThread.h"
#include "tms_AbstractMessage.h"
#include "tms_SystemThread.h"
#include "vsock_wrappedSocket.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace BASALT {

namespace {

const char kSourceFile[] = "main/app/common/startup/startup_virtualVelumMain";

std::atomic<BeforeWaitHook> gBeforeWait{nullptr};

// The user folder is work + "/" + uid: a uid must not lead out of the work folder.
bool uidLeavesWorkFolder(const HVariant& uid) {
    const char* text = uid.toString();
    if (!text) return false;
    std::string s = text;
    return s.find('/') != std::string::npos || s.find("..") != std::string::npos;
}

// The uid is also the component id by which every OSC address names the component: only digits,
// without a leading zero (one folder per component), in 1..65535.
bool uidIsComponentId(const HVariant& uid) {
    const char* text = uid.toString();
    if (!text) return true;  // absent: no user folder, nothing to name
    const size_t n = std::strlen(text);
    if (n == 0 || n > 5 || text[0] == '0') return false;
    uint32 value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<uint32>(text[i] - '0');
    }
    return value <= 65535;
}

void onTerminationSignal(int signal) {
    hlib_cfg_devicelog_head(kSourceFile, __LINE__);
    hlib_cfg_devicelog_msg("[i] virtualVelumMain - signal %d: stopping.\n", signal);
    OSSUPPORT::MainLoop::getMain().stop();
}

// The release waits without a time limit; a second signal is the way out of a hung stop.
void onLaterSignal(int signal) {
    hlib_cfg_devicelog_head(kSourceFile, __LINE__);
    hlib_cfg_devicelog_msg("[E] virtualVelumMain - signal %d during shutdown: ending at once.\n", signal);
    std::fflush(stdout);
    _exit(1);
}

}  // namespace

void setBeforeWaitHook(BeforeWaitHook hook) { gBeforeWait = hook; }

int virtualVelumMain(int argc, char** argv) {
    // Every thread made later inherits the mask, so only the watcher takes these signals.
    (void)OSSUPPORT::SignalWatcher::blockTerminationSignals();
    // A supervising process sees each log line at once.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const char* noArgs[] = {""};
    const char** args = (const char**)argv;
    if (argc < 1 || !argv) {
        args = noArgs;
        argc = 1;
    }
    JUNIPER::JuniperStartupOption& option = JUNIPER::JuniperStartupOption::getInstance();
    (void)option.set(argc, args);
    if (uidLeavesWorkFolder(option.deviceUID())) {
        hlib_cfg_devicelog_head(kSourceFile, __LINE__);
        hlib_cfg_devicelog_msg("[E] virtualVelumMain - option uid=\"%s\" refused: it must not contain \"/\" or \"..\".\n",
                               option.deviceUID().toString());
        return 1;
    }
    if (!uidIsComponentId(option.deviceUID())) {
        hlib_cfg_devicelog_head(kSourceFile, __LINE__);
        hlib_cfg_devicelog_msg("[E] virtualVelumMain - option uid=\"%s\" refused: it must be a whole decimal number in "
                               "1..65535.\n",
                               option.deviceUID().toString());
        return 1;
    }
    (void)HLIB::SetHeapDebugOutput(0, false);
    // Heap 1 of the parameter memory, while no other thread uses the heap registry yet.
    (void)MMS::subscribeMmsHeap();

    OSSUPPORT::SignalWatcher signals;
    if (signals.start(onTerminationSignal, onLaterSignal)) {
        hlib_cfg_devicelog_head(kSourceFile, __LINE__);
        hlib_cfg_devicelog_msg("[W] virtualVelumMain - termination signals cannot be watched.\n");
    }
    int status = 0;
    {
        TMS::TMSystem system;
        BasaltProductInfo& info = BasaltProductInfo::getInstance();
        (void)info.initialize(option.processPath().c_str());
        HVariant work = option.workDirPath();
        HVariant uid = option.deviceUID();
        if (work.toString() && uid.toString()) {
            std::string folder;
            for (const char* p = work.toString(); *p; ++p)
                if (*p != '"') folder += *p;
            folder += "/";
            folder += uid.toString();
            (void)info.setUserFolder(folder);
            (void)info.setDeviceId(uid.toString());
            (void)info.setTemporaryPath(folder + "/tmp");
        }
        if (HLIB_FAILED(vsock_wrappedSocketInitModule())) {
            hlib_cfg_devicelog_head(kSourceFile, __LINE__);
            hlib_cfg_devicelog_msg("[W] virtualVelumMain - the socket layer did not start.\n");
        }
        {
            BasaltClientSystemThread root;
            uint32 r = root.initialize("System", 0, 0, 20000, 20000, 100, 100, TMS::AbstractMessage::getNullDataMap());
            if (HLIB_SUCCEEDED(r)) r = root.start(TMS::AbstractMessage::getNullDataMap());
            if (HLIB_SUCCEEDED(r)) r = root.initializeResult();
            if (HLIB_FAILED(r)) {
                hlib_cfg_devicelog_head(kSourceFile, __LINE__);
                hlib_cfg_devicelog_msg("[E] virtualVelumMain - the System thread did not start (0x%08X).\n", r);
                status = 1;
            } else {
                if (BeforeWaitHook hook = gBeforeWait.load()) hook(root);
                (void)root.waitForReleaseEx();
            }
        }
        (void)vsock_wrappedSocketEndModule();
        (void)info.finalize();
    }
    (void)signals.stop();
    return status;
}

}  // namespace BASALT
