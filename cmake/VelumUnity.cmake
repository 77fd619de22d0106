# Targets that build as unity builds under VELUM_UNITY, each checked to compile and pass that way.
# A target joins once its sources keep their file-local names apart; most libraries left out
# repeat a per-file name (a source-file constant for their log lines, a local helper) and join
# once those names differ.
set(VELUM_UNITY_TARGETS
  ComPort_tests
  DIVOzav
  DIVOzav_tests
  HOSC_tests
  MMS_common
  MMS_common_tests
  MMS_testsupport
  VComPlus_tests
  Velum_1
  Velum_1_tests
  bench_kestrel_component
  dbgc
  dbgc_config
  dbgc_config_tests
  dbgc_tests
  descriptor_tests
  dsplib
  extevent
  fsw_tests
  hlib_testhooks
  hlib_tests
  hlib_xml
  hsdp
  hsdp_tests
  info
  info_tests
  kpcp_tests
  linkgroup
  notifyqueue_tests
  ossupport
  ossupport_tests
  oswrap_tests
  parray_tests
  prmset_tests
  scp_test_server
  startup
  transfercommands_tests
  vsock
  vsock_tests
)
