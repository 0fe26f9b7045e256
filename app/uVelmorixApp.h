#pragma once
// The program: start-up order, the single instance, the forms of the run, shutdown.
int RunApplication(int argc, char** argv);
