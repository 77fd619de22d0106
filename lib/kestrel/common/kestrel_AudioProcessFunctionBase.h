// Base of a component's audio-process function: the instance binding and the player's services.
#ifndef KESTREL_AUDIOPROCESSFUNCTIONBASE_H
#define KESTREL_AUDIOPROCESSFUNCTIONBASE_H

#include "hlib_defs.h"
#include "kestrel_FunctionBase.h"

namespace KESTREL {

// Left to the component: getComponentInfo, onInitialize, onChangeFsHz and the three processing
// operations.
class AudioProcessFunctionBase
    : public InstanceFunctionBaseT<IAudioProcessFunction_V1, IID_IAudioProcessFunction_V1>,
      public ComponentFileCalls<AudioProcessFunctionBase, IPlayerAccessor_V1> {
public:
    static constexpr const char* kSource = "lib/kestrel/common/kestrel_AudioProcessFunctionBase";

    // Refused (nothing stored) as checkProcessBinding says.
    uint32 initialize(IPlayerAccessor_V1& accessor, uint32 uniqID, uint32 numX, uint32 numY, uint32 dspType,
                      uint32 sampleType, uint32 numSamplePerFrame, uint32 fsHz) override;
    // Runs onFinalize, then clears every bound value; answers the hook's result.
    uint32 finalize() override;
    // 0 is refused and the rate stays.
    uint32 changeFsHz(uint32 fsHz) override;
    uint32 getUniqID() const override { return m_uniqID; }
    uint32 getNumX() const override { return m_numX; }
    uint32 getNumY() const override { return m_numY; }
    uint32 getDSPType() const override { return m_dspType; }
    uint32 getSampleType() const override { return m_sampleType; }
    uint32 getNumSamplePerFrame() const override { return m_numSamplePerFrame; }
    uint32 getFsHz() const override { return m_fsHz; }
    uint32 onFinalize() override { return HLIB_OK; }

    // The player's services while bound; 0x80000000 without a player.
    uint32 createSubThread(uint32 arg1, uint16 arg2, uint16& subThreadId) const;
    uint32 deleteSubThread(uint16 subThreadId) const;
    uint32 resumeSubThread(uint16 subThreadId) const;
    uint32 waitForSubThread(uint16 subThreadId, uint32 arg) const;
    uint32 fixedComponentEvent(uint32 event, const void* data) const;
    uint32 componentLog(const char* text) const;

protected:
    IPlayerAccessor_V1* accessor() const { return m_accessor; }

private:
    friend class ComponentFileCalls<AudioProcessFunctionBase, IPlayerAccessor_V1>;

    IPlayerAccessor_V1* m_accessor = nullptr;
    uint32 m_uniqID = 0;
    uint32 m_numX = 0;
    uint32 m_numY = 0;
    uint32 m_dspType = 0;
    uint32 m_sampleType = 0;
    uint32 m_numSamplePerFrame = 0;
    uint32 m_fsHz = 0;
};

} // namespace KESTREL

#endif // KESTREL_AUDIOPROCESSFUNCTIONBASE_H
