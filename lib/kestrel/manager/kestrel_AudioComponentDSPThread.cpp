// The audio component as the DSP thread uses it: coefficient function, timer and the player sink.
#include "kestrel_AudioComponent.h"

#include "hlib_cfg.h"
#include "kestrel_AudioConfig.h"
#include "kestrel_Config.h"
#include "kestrel_IPlayerCommunicationStrategy.h"
#include "kestrel_Time.h"

namespace KESTREL {

namespace {

constexpr char const* kSource = "lib/kestrel/manager/kestrel_AudioComponentDSPThread";

} // namespace

// Puts the component into DSP use. While it is in use a further call returns at once, and the
// strategy passed to that call is ignored.
uint32 AudioComponent::beginUseByDSPThread(IPlayerCommunicationStrategy& strategy) {
    if (inUseByDSPThread) {
        return HLIB_OK;
    }
    playerStrategy = &strategy;
    AudioConfig config;
    (void)AudioConfigDB::singleton().getAudioConfig(config);
    // Each use starts the coefficient function afresh with the configuration stored now.
    if (calcCoefFunction != nullptr && calcCoefManagerAccessor != nullptr) {
        uint32 const fsHz = config.dspSystem.fsHz;
        (void)calcCoefFunction->initialize(*calcCoefManagerAccessor, uniqID, numX, numY, 0, 0,
                                           config.dspSystem.numSamplePerFrame, fsHz);
        // Read after initialize and kept for timerRun, which compares the elapsed time with it.
        timerIntervalMs = calcCoefFunction->getTimerIntervalMs();
        (void)calcCoefFunction->changeFsHz(fsHz);
        (void)calcCoefFunction->onStart();
    }
    (void)beginUseComponentParameterDBByThread(uniqID);
    // Set after the set-up and cleared first in endUseByDSPThread, so timerRun answers failure
    // outside a complete DSP use.
    inUseByDSPThread = true;
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("[i] AudioComponent::beginUseByDSPThread - AudioComponent[uid:%d].\n",
                                 static_cast<int>(uniqID));
    return HLIB_OK;
}

// Undoes beginUseByDSPThread in reverse order; playerStrategy stays set until the coefficient
// function has been finalized.
uint32 AudioComponent::endUseByDSPThread() {
    if (!inUseByDSPThread) {
        return HLIB_OK;
    }
    inUseByDSPThread = false;
    (void)endUseComponentParameterDBByThread(uniqID);
    if (calcCoefFunction != nullptr) {
        (void)calcCoefFunction->finalize();
    }
    playerStrategy = nullptr;
    (void)hlib_cfg_devicelog_head(kSource, __LINE__);
    (void)hlib_cfg_devicelog_msg("[i] AudioComponent::endUseByDSPThread - AudioComponent[uid:%d].\n",
                                 static_cast<int>(uniqID));
    return HLIB_OK;
}

// Runs the coefficient function once its interval has passed, and between runs still sends changed
// coefficients. With an interval of 100 and a last run at 1000, a call at 1060 only sends, while a
// call at 1100 runs the function and then sends.
uint32 AudioComponent::timerRun(uint32 nowMs) {
    if (!inUseByDSPThread) {
        return HLIB_E_FAIL;
    }
    // This exit comes before any sending, so without a timer changed coefficients do not leave
    // through timerRun.
    if (timerIntervalMs == kNoTimer) {
        return HLIB_OK;
    }
    if (timerStarted) {
        if (diffTimeMs(nowMs, lastTimerRunMs) < timerIntervalMs) {
            (void)sendChangedCoefs();
            return HLIB_OK;
        }
        if (calcCoefFunction != nullptr) {
            (void)calcCoefFunction->onTimerRun(nowMs, 0);
        }
    } else {
        // Once in the life of the instance, not once per DSP use.
        timerStarted = true;
        // The first run waits for no interval, and its second argument is 1 where later runs pass
        // 0.
        if (calcCoefFunction != nullptr) {
            (void)calcCoefFunction->onTimerRun(nowMs, 1);
        }
    }
    // The time of the actual run is kept, not the time it was due. With an interval of 100, a run
    // due at 1100 but made at 1130 puts the next one at 1230.
    lastTimerRunMs = nowMs;
    (void)sendChangedCoefs();
    return HLIB_OK;
}

uint32 AudioComponent::sendChangedCoefs() {
    if (playerStrategy == nullptr) {
        return HLIB_E_FAIL;
    }
    // With nothing changed, not even the start and end messages are sent.
    if (!coefArrays.hasDirty()) {
        return HLIB_OK;
    }
    (void)playerStrategy->sendStart(IPlayerCommunicationStrategy::SEND_CHANGED);
    // Stops at the first answer other than HLIB_OK; ++id makes the next search begin past the
    // array just sent.
    for (unsigned int id = 0; coefArrays.checkNextDirty(id) == HLIB_OK; ++id) {
        void* data = nullptr;
        unsigned int size = 0;
        (void)coefArrays.getArrayPointer(data, size, id);
        (void)playerStrategy->sendCoef(uniqID, id, 0, data, size);
    }
    (void)playerStrategy->sendEnd();
    return HLIB_OK;
}

// Sends each array ID from 0 to arrayIDNum() - 1 whether or not it has changed. Unlike
// sendChangedCoefs, a call without a player strategy also triggers the debug break.
uint32 AudioComponent::sendAllCoefs() {
    if (playerStrategy == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    (void)playerStrategy->sendStart(IPlayerCommunicationStrategy::SEND_ALL);
    for (unsigned int id = 0; id < coefArrays.arrayIDNum(); ++id) {
        // An array that does not exist is announced all the same, with no data.
        void* data = nullptr;
        unsigned int size = 0;
        (void)coefArrays.getArrayPointer(data, size, id);
        (void)playerStrategy->sendCoef(uniqID, id, 0, data, size);
    }
    (void)playerStrategy->sendEnd();
    return HLIB_OK;
}

uint32 AudioComponent::sendAddComponentCommand() {
    if (playerStrategy == nullptr) {
        (void)hlib_cfg_dbgbrk(kSource, __LINE__);
        return HLIB_E_FAIL;
    }
    (void)playerStrategy->sendAddComponentCommand(name.c_str(), majorVersion, uniqID, numX, numY);
    return HLIB_OK;
}

uint32 AudioComponent::onParamChangeForDSPThread(uint32 addressIndex, uint32 x, uint32 y) {
    if (calcCoefFunction == nullptr) {
        return HLIB_OK;
    }
    (void)reflectParamChangeToManagerAccessor(calcCoefManagerAccessor, addressIndex, x, y);
    // The function was initialized with this accessor, so the accessor receives the change first
    // and the function is told second. Its answer becomes the result.
    return calcCoefFunction->onParamChange(addressIndex, x, y);
}

uint32 AudioComponent::receiveMessageForDSPThread(char const* command, uint32 a, uint32 b, HVariant const& value) {
    if (calcCoefFunction == nullptr) {
        return HLIB_OK;
    }
    // The conversion result is not checked: a value that is not a number becomes invalid, and the
    // message is delivered all the same.
    VariantType converted(0);
    (void)convertNumericValue(converted, value);
    return calcCoefFunction->receiveMessage(command, a, b, converted);
}

} // namespace KESTREL
