#pragma once
// Entry of the main program: single instance, program folder, main window.
int runMainProgram(int argc, char **argv);
