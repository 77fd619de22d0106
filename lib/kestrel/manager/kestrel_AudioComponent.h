// One audio component instance: its function objects, database component, coefficient and meter
// arrays, port tables and logic node.
#ifndef KESTREL_AUDIOCOMPONENT_H
#define KESTREL_AUDIOCOMPONENT_H

#include "hlib_HVariant.h"
#include "hlib_defs.h"
#include "kestrel_ComponentTypes.h"
#include "kestrel_IFunction.h"
#include "kestrel_ILogicComponentAccessor.h"
#include "kestrel_IManagerAccessor.h"
#include "kestrel_MeterPool.h"
#include "kestrel_VariantType.h"
#include "logic_AbstractLogicComponent.h"
#include "logic_ILogicComponent.h"
#include "logic_LogicData.h"
#include "parray_ArrayAccessorForServer.h"
#include "parray_ArrayFactory.h"

#include <string>
#include <vector>

namespace KESTREL {

class IPlayerCommunicationStrategy;

class AudioComponent {
public:
    // The instance's node in the logic graph; its hooks go to the logic-control function.
    class LogicComponentImpl : public LogicCtrl::AbstractLogicComponent {
    public:
        LogicComponentImpl();
        ~LogicComponentImpl() override;

        // Stores the flag and the function, then sets up the node's id and ports.
        uint32 initialize(uint32 id, bool logicEnabled, const std::vector<LogicCtrl::LogicPortInfo>& inputs,
                          const std::vector<LogicCtrl::LogicPortInfo>& outputs, uint32 intervalMs,
                          ILogicControlFunction_V1* function);

        // Without logic (not enabled or no function) these answer 0 or false.
        uint32 receiveMessage(const char* command, uint32 a, uint32 b, const HVariant& value) override;
        bool isParamForLogic(uint32 addressIndex, uint32 x, uint32 y) const override;
        // A state above 2 gives 0x80000000.
        uint32 processLogic(uint32 nowMs, LogicCtrl::RunState state) override;

        bool logicEnabled() const { return m_logicEnabled; }
        ILogicControlFunction_V1* logicControlFunction() const { return m_logicControlFunction; }

    private:
        bool m_logicEnabled;
        ILogicControlFunction_V1* m_logicControlFunction;
    };

    // The host's logic services to the logic-control function: port values and descriptions from
    // the node, parameters and meters from the logic manager accessor. Neither pointer is owned.
    class LogicComponentAccessorAdapter : public ILogicComponentAccessor_V1 {
    public:
        LogicComponentAccessorAdapter();
        ~LogicComponentAccessorAdapter() override;

        uint32 initialize(LogicCtrl::ILogicComponent* node);
        uint32 setManagerAccessor(IManagerAccessor_V1* accessor);
        uint32 finalize();

        LogicCtrl::ILogicComponent* logicComponent() const { return m_logicComponent; }
        IManagerAccessor_V1* managerAccessor() const { return m_managerAccessor; }

        // Without a node every logic operation answers 0x80000000, as does a port out of range.
        uint32 getLogicInValue(unsigned int port, unsigned int& type, VariantType& value, unsigned int& normValue,
                               unsigned char& dirty) const override;
        uint32 getLogicOutValue(unsigned int port, unsigned int& type, VariantType& value, unsigned int& normValue,
                                unsigned char& dirty) const override;
        uint32 setLogicOutNormValue(unsigned int port, unsigned int value) override;
        uint32 setLogicOutUInt(unsigned int port, unsigned int value) override;
        uint32 setLogicOutSInt(unsigned int port, int value) override;
        uint32 setLogicOutFloat(unsigned int port, float value) override;
        uint32 setLogicOutString(unsigned int port, char const* text) override;
        uint32 setLogicOutEvent(unsigned int port) override;
        uint32 triggerLogic() override;
        uint32 sendMessage(unsigned int uniqID, char const* command, unsigned int x, unsigned int y,
                           VariantType const& value) const override;
        uint32 changeLogicInPortInfo(unsigned int port, char const* name, VariantType const& min,
                                     VariantType const& max, unsigned int resolution) const override;
        uint32 changeLogicOutPortInfo(unsigned int port, char const* name, VariantType const& min,
                                      VariantType const& max, unsigned int resolution) const override;
        // The outputs are written whatever the node answers.
        uint32 getPrevLogicOutPortInfo(unsigned int inPort, unsigned int& type, VariantType& min, VariantType& max,
                                       unsigned int& resolution) const override;
        uint32 receivePrevLogicData(unsigned int inPort) override;

        // Without a manager accessor: reads 0 (0.0, 254 for the gain-reduction meter), the range
        // and text reads and every write 0x80000000 (the range outputs made invalid).
        uint32 getParamUInt32(uint32 a, uint32 x, uint32 y) const override;
        int32 getParamSInt32(uint32 a, uint32 x, uint32 y) const override;
        float getParamFloat(uint32 a, uint32 x, uint32 y) const override;
        uint8 getParamBool(uint32 a, uint32 x, uint32 y) const override;
        uint32 getParamString(uint32 a, uint32 x, uint32 y, char* buffer, unsigned int size) const override;
        uint32 getParamBinary(uint32 a, uint32 x, uint32 y, unsigned char* buffer, unsigned int size) const override;
        uint32 getParamNumX(uint32 a) const override;
        uint32 getParamNumY(uint32 a) const override;
        uint32 getParamMin(uint32 a, VariantType& value) const override;
        uint32 getParamMax(uint32 a, VariantType& value) const override;
        uint32 getParamDefault(uint32 a, VariantType& value) const override;
        uint32 getParamNominal(uint32 a, VariantType& value) const override;
        uint32 getParamStep(uint32 a, VariantType& value) const override;
        uint8 getLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) const override;
        int16 getLevel100Meter(uint32 index, uint32 x, uint32 y, uint32 z) const override;
        uint8 getHoldLevelMeter(uint32 index, uint32 x, uint32 y, uint32 z) const override;
        uint8 getGRMeter(uint32 index, uint32 x, uint32 y, uint32 z) const override;
        uint32 setParamUInt32(uint32 a, uint32 x, uint32 y, unsigned int value) const override;
        uint32 setParamSInt32(uint32 a, uint32 x, uint32 y, int value) const override;
        uint32 setParamFloat(uint32 a, uint32 x, uint32 y, float value) const override;
        uint32 setParamBool(uint32 a, uint32 x, uint32 y, unsigned char value) const override;
        uint32 setParamString(uint32 a, uint32 x, uint32 y, char const* text) const override;
        uint32 setParamBinary(uint32 a, uint32 x, uint32 y, unsigned char const* data,
                              unsigned int size) const override;

        uint32 getLocalDateTime(unsigned int* year, unsigned int* month, unsigned int* day, unsigned int* weekday,
                                unsigned int* hour, unsigned int* minute, unsigned int* second) const override;

    private:
        LogicCtrl::ILogicComponent* m_logicComponent;
        IManagerAccessor_V1* m_managerAccessor;
    };

    // Where the user's name of one port is stored in the instance's database component.
    struct UserPortNameParamAddress {
        static constexpr uint32 INVALID_ADDRESS_INDEX = 0xFFFFFFFFu;
        uint32 addressIndex;
        uint32 x;
        uint32 y;
    };

    // The simulated level of a port that no signal reaches.
    static constexpr int16 SignalLevel_MinusInf = -32768;
    static constexpr uint32 kNoId = 0xFFFFFFFFu;
    static constexpr uint32 kNoTimer = 0xFFFFFFFFu;

    AudioComponent();
    AudioComponent(const AudioComponent&) = delete;
    AudioComponent& operator=(const AudioComponent&) = delete;
    // Ends a DSP use still going on, then finalises the instance.
    virtual ~AudioComponent();
    virtual bool isNull() const { return false; }

    // Binds the type's function objects, creates the instance's database component and builds the
    // size-dependent half; on failure the instance is left empty and 0x80000000 returned.
    uint32 initialize(char const* name, uint32 majorVersion, uint32 uniqID, uint32 numX, uint32 numY);
    // 0x80000000 and no change while a DSP thread uses the instance.
    uint32 finalize();
    // 0x80000004 and no change when the database refuses the size; 0x80000000 when the instance
    // cannot follow (the database then has the new size).
    uint32 resize(uint32 numX, uint32 numY, bool keepData);
    // The size-dependent half: ports, coefficient arrays, meters, manager accessors, logic node.
    uint32 initializePartially();
    uint32 finalizePartially();
    // The calling thread's use of the instance's database component.
    uint32 beginUseByThread();
    uint32 endUseByThread();

    // The DSP thread's side, only on the thread that began the DSP use. Beginning twice keeps
    // the first strategy; the coefficient function is started afresh with each use, with the
    // sampling rate and frame size of the stored audio configuration. Both always 0.
    uint32 beginUseByDSPThread(IPlayerCommunicationStrategy& strategy);
    uint32 endUseByDSPThread();
    // The DSP thread's tick: the coefficient function's timer once per interval, and the
    // changed coefficient arrays on every tick. 0x80000000 outside DSP use.
    uint32 timerRun(uint32 nowMs);
    // Through the strategy; 0x80000000 without one.
    uint32 sendChangedCoefs();
    uint32 sendAllCoefs();
    uint32 sendAddComponentCommand();
    // To the coefficient function, whose result they return; 0 without one.
    uint32 onParamChangeForDSPThread(uint32 addressIndex, uint32 x, uint32 y);
    uint32 receiveMessageForDSPThread(char const* command, uint32 a, uint32 b, HVariant const& value);

    // A parameter of the instance changed: the function objects' accessors take it over. Both 0.
    uint32 onParamChangeForLogicControl(uint32 addressIndex, uint32 x, uint32 y);
    uint32 onParamChangeForSignalFlow(uint32 addressIndex, uint32 x, uint32 y);
    uint32 clearAllStatusParameters() const;

    // Signal flow. The flag goes to the signal-flow function unchanged. Without that function
    // every port on the other side reads SignalLevel_MinusInf; a bad port, or a side of 65535
    // ports or more, gives an empty list after a debug break.
    uint32 subscribeSignalFlow(bool on);
    std::vector<int16> getSimulatedUpstreamPortLevels(uint32 outPort, bool flag) const;
    std::vector<int16> getSimulatedDownstreamPortLevels(uint32 inPort, bool flag) const;
    // True when exactly one port on the other side carries signal, which is then given; otherwise
    // the given port is the other side's count.
    bool existUniqueUpstreamPortSignalCanFlow(uint32 outPort, uint32& inPort) const;
    bool existUniqueDownstreamPortSignalCanFlow(uint32 inPort, uint32& outPort) const;

    // Ports, answered from the tables built at initialisation. An unknown port gives empty text;
    // a look-up that finds nothing gives the side's port count.
    std::string getFixedInPortName(uint32 port) const;
    std::string getFixedOutPortName(uint32 port) const;
    std::string getInPortIDString(uint32 port) const;
    std::string getOutPortIDString(uint32 port) const;
    uint32 getInPortNoByName(const std::string& name) const;
    uint32 getOutPortNoByName(const std::string& name) const;
    uint32 getInPortNoByIDString(const std::string& id) const;
    uint32 getOutPortNoByIDString(const std::string& id) const;
    // The outputs start at 0; 0x80000000 for an unknown port or one without a user name.
    uint32 getUserInPortNameParamAddress(uint32 port, uint32& addressIndex, uint32& x, uint32& y) const;
    uint32 getUserOutPortNameParamAddress(uint32 port, uint32& addressIndex, uint32& x, uint32& y) const;

    // The instance's figure for a DSP, trying the name without ":Special" and then "KRVa CPU";
    // 0 when none is known or there is no parameter-information function.
    uint32 getResourceUsage(const char* dspName, uint32 fsHz, uint32 numSamplePerFrame, const char* key) const;

    // The fields are read by the collection, the threads and the DSP side; only the instance's
    // own operations change them.
    uint32 uniqID;
    bool inUseByDSPThread;
    std::string name;
    uint32 majorVersion;
    uint32 numX;
    uint32 numY;
    IParamInfoFunction_V1* paramInfoFunction;
    ICalcCoefFunction_V1* calcCoefFunction;
    IAudioProcessFunction_V1* audioProcessFunction;
    ILogicControlFunction_V1* logicControlFunction;
    ISignalFlowFunction_V1* signalFlowFunction;
    uint32 numInPort;
    uint32 numOutPort;
    std::vector<std::string> fixedInPortNames;
    std::vector<std::string> fixedOutPortNames;
    std::vector<std::string> inPortIDStrings;
    std::vector<std::string> outPortIDStrings;
    std::vector<UserPortNameParamAddress> userInPortNameParamAddresses;
    std::vector<UserPortNameParamAddress> userOutPortNameParamAddresses;
    IManagerAccessor_V1* calcCoefManagerAccessor;
    IManagerAccessor_V1* logicManagerAccessor;
    IManagerAccessor_V1* signalFlowManagerAccessor;
    PARRAY::ArrayAccessorForServer coefArrays;
    std::vector<PARRAY::ArrayInfo> coefArrayInfos;
    MeterPool meterPool;
    uint32 timerIntervalMs;
    uint32 lastTimerRunMs;
    bool timerStarted;
    IPlayerCommunicationStrategy* playerStrategy;
    bool signalFlowSubscribed;
    LogicComponentImpl logicComponent;
    LogicComponentAccessorAdapter logicAccessorAdapter;
    // The instance created its database component (another owner's is never destroyed).
    bool ownsParameterDBComponent;

protected:
    // Back to the constructed state without releasing anything the fields point at.
    void resetToConstructed();

private:
    uint32 failPartially(unsigned int line);
    // The statuses of the ports on the other side of one port; false after a report.
    bool portStatuses(bool upstream, uint32 port, uint32 flag,
                      std::vector<ISignalFlowFunction_V1::PortStatus>& status) const;
    std::vector<int16> simulatedLevels(bool upstream, uint32 port, bool flag) const;
    bool uniqueSignalPath(bool upstream, uint32 port, uint32& otherPort) const;
};

// A constructed, never-initialised component that answers isNull() true.
class NullAudioComponent : public AudioComponent {
public:
    NullAudioComponent();
    ~NullAudioComponent() override;
    bool isNull() const override { return true; }

    // The process-wide null instance, reset to its constructed state on every call. Not safe
    // from two threads.
    static NullAudioComponent& getNullObject();
};

// Between the logic layer's values and the component interfaces' values.
// Signed, unsigned and float values keep their type; an invalid one stays invalid; text and
// bytes are reported as a debug break and give an invalid value.
uint32 convertNumericValue(VariantType& out, const HVariant& in);
// Invalid clears out; the 64-bit, double, text and byte types are reported and clear it too.
uint32 convertNumericValue(HVariant& out, const VariantType& in);
// The port value by its logic kind; 0x80000000 (type 0, value invalid, 0, 0) for no known kind.
uint32 convertValue(unsigned int& type, VariantType& value, unsigned int& normValue, unsigned char& dirty,
                    const LogicCtrl::LogicData& data);
uint32 convertLogicPortInfoTable(std::vector<LogicCtrl::LogicPortInfo>& out, const LogicPortInfo_V1* in,
                                 unsigned int count);

} // namespace KESTREL

#endif // KESTREL_AUDIOCOMPONENT_H
