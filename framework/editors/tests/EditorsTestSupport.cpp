// The rules' document fixture (a stored document of rules, actions and
// conditions), compiled here against the rules' own schema.
#undef ZV_TEST_DATA_DIR
#define ZV_TEST_DATA_DIR ZV_SOURCE_DIR "/framework/rules/tests/data"
#include "../../rules/tests/RulesTestSupport.cpp"
