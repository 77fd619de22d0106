/* Loaded by the shared-library tests. */
int ossupport_testlib_answer(void) { return 42; }
