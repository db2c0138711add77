// The sync suite's two-copies support, built into this suite too.
#include "../../tests/CloudTestSupport.cpp"
#include "../../tests/SessionTestSupport.cpp"
