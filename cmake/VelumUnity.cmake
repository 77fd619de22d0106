# Targets that build as unity builds under VELUM_UNITY, each checked to compile and pass that way.
# A target joins once its sources keep their file-local names apart; most libraries left out
# repeat a per-file name (a source-file constant for their log lines, a local helper) and join
# once those names differ.
set(VELUM_UNITY_TARGETS
  Expression
  FileCache
  FuncTrigger
  HOSC
  TMS
  VComPlus
  fsw
  hlib
  kestrel_manager
  oswrap
  prmset
  textcontrol
)

# Sources of a listed target that build on their own, as <target>/<file name>: each repeats a
# file-local name of another source of its target, so the rest of the target can still build
# in batches without renaming anything.
set(VELUM_UNITY_SKIP
  Expression/expr_IndexTableExpression.cpp
  Expression/expr_LevelFrequencyExpression.cpp
  Expression/expr_StringTableExpression.cpp
  Expression/expr_TimeRangeExpression.cpp
  FileCache/fcache_BinaryAccessor.cpp
  FileCache/fcache_FirmwareHolder.cpp
  FileCache/fcache_MBDF.cpp
  FileCache/fcache_MBDFAbstractBlock.cpp
  FileCache/fcache_MBDFFileBlock.cpp
  FileCache/fcache_MBDFFirmwareBlock.cpp
  FileCache/fcache_VDir.cpp
  FuncTrigger/functrigger_AbstractOutputCommandFactory.cpp
  FuncTrigger/functrigger_InputCommandFacade.cpp
  FuncTrigger/functrigger_InputCommandList.cpp
  FuncTrigger/functrigger_OutputCommandFacade.cpp
  FuncTrigger/functrigger_OutputCommandList.cpp
  HOSC/hosc_OscServerNotifications.cpp
  TMS/tms_SystemInfo.cpp
  TMS/tms_SystemThread.cpp
  TMS/tms_TMSMutex.cpp
  TMS/tms_ThreadLogger.cpp
  TMS/tms_ThreadRepository.cpp
  VComPlus/VComAbstractSocket.cpp
  VComPlus/VComSerialClientSocket.cpp
  VComPlus/VComTcpServerSocket.cpp
  fsw/fsw_atomic.cpp
  hlib/hlib_HVariantArray.cpp
  hlib/hlib_makeVersion.cpp
  hlib/hlib_wsnprintf.cpp
  kestrel_manager/kestrel_AudioComponentCollection.cpp
  kestrel_manager/kestrel_AudioComponentDSPThread.cpp
  kestrel_manager/kestrel_AudioComponentLogic.cpp
  kestrel_manager/kestrel_AudioConfig.cpp
  kestrel_manager/kestrel_ConvertPDBValue.cpp
  kestrel_manager/kestrel_MeterPool.cpp
  kestrel_manager/kestrel_Config.cpp
  kestrel_manager/kestrel_KRVDManagerAccessor.cpp
  kestrel_manager/kestrel_LogicMessageHandler.cpp
  oswrap/oswrap_sem.cpp
  prmset/prmset_ParameterSetFacade.cpp
  prmset/prmset_SnapshotPool.cpp
  textcontrol/scp_ScpServerCommandDevice.cpp
  textcontrol/scp_ScpServerCommandMeter.cpp
  textcontrol/scp_ScpServerCommandParameter.cpp
  textcontrol/scp_ScpServerNotification.cpp
)
