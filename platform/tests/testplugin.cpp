// A library for the binding tests to load beside them.
extern "C" __attribute__((visibility("default"))) int PluginAnswer()
{
    return 42;
}
