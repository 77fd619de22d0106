// Entry point of the program virtualVelum.
#include "startup_virtualVelumMain.h"

int main(int argc, char** argv) { return BASALT::virtualVelumMain(argc, argv); }
