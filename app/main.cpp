#include "app/appstart.h"

int main(int argc, char **argv) { return runMainProgram(argc, argv); }
