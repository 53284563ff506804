// A module for the icon tests; its resources (or their absence) are what the tests read.
extern "C" __declspec(dllexport) int harbor_test_module_marker() { return 1; }
